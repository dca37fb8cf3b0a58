"""The API reference: served without a token, the same as `spa-admin openapi`, valid OpenAPI 3.1
by a maintained validator, and listing every route the server registers exactly once."""
import collections
import json
import os
import re
import sqlite3
import subprocess
import tempfile
import unittest

from harness import ADMIN_CMD, REPO, Server

CHECK = os.path.join(REPO, "tools", "openapi-check", "check.js")
METHODS = ("get", "post", "put", "delete", "patch", "options", "head")


class ApiReferenceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user()
        # The demo shop, so that reads answer rows and not only empty lists.
        with open(os.path.join(REPO, "schema", "sqlite", "demo.sql"), encoding="utf-8") as f:
            con = sqlite3.connect(cls.server.db_path)
            con.executescript(f.read())
            con.close()
        cls.server.start()
        r = cls.server.get("/openapi.json")
        cls.status, cls.content_type, cls.text = r.status, r.header("Content-Type"), r.text()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def doc(self):
        return json.loads(self.text)

    def operations(self):
        ops = []
        for path, item in self.doc()["paths"].items():
            for method, op in item.items():
                if method in METHODS:
                    ops.append((method.upper(), path, op))
        return ops

    def registered_routes(self):
        """The routes the server prints at start, with ":name" segments as "{name}"."""
        routes = []
        for line in self.server.out().splitlines():
            m = re.match(r"\[HTTP-debug\] (\S+)\s+(\S+)$", line)
            if m:
                routes.append((m.group(1), re.sub(r":([^/]+)", r"{\1}", m.group(2))))
        return routes

    def test_served_without_token_and_printed_by_admin(self):
        self.assertEqual(self.status, 200)
        self.assertTrue(self.content_type.startswith("application/json"), self.content_type)
        printed = subprocess.run([*ADMIN_CMD, "openapi"], capture_output=True, text=True, timeout=60,
                                 cwd=tempfile.gettempdir())
        self.assertEqual(printed.returncode, 0, printed.stderr)
        self.assertEqual(json.loads(printed.stdout), self.doc())

    def test_valid_openapi_31(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            f.write(self.text)
        try:
            r = subprocess.run(["node", CHECK, f.name], capture_output=True, text=True, timeout=120)
        finally:
            os.unlink(f.name)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.doc()["openapi"], "3.1.0")

    def test_every_registered_route_exactly_once(self):
        routes = self.registered_routes()
        self.assertGreater(len(routes), 100)
        twice = [r for r, n in collections.Counter(routes).items() if n > 1]
        self.assertEqual(twice, [], "registered more than once")
        documented = [(m, p) for m, p, _ in self.operations()]
        self.assertEqual(sorted(documented), sorted(routes))

    def test_operations_name_their_label_and_token(self):
        for method, path, op in self.operations():
            with self.subTest(route=f"{method} {path}"):
                self.assertTrue(op.get("x-label"), "no operation label")
                needs_token = path.startswith("/api/v1/")
                self.assertEqual(bool(op["security"]), needs_token)
                self.assertEqual("401" in op["responses"], needs_token)

    def test_real_answers_match_the_document(self):
        """Every read of the demo shop answers as the document says (a record declared for an answer
        that the handler does not write is caught here)."""
        values = {"shopid": "0101", "workerid": "0101-W001", "workid": "0101-W001", "goodsid": "0101-G01",
                  "goodstype": "1", "keytype": "1", "keyid": "1", "searchvalue": "1"}
        token = self.server.login()
        answers = []
        for method, path, op in self.operations():
            # Login is left out: it needs a name and password, and has its own tests.
            if method != "GET" or path in ("/openapi.json", "/auth") or \
                    "application/json" not in json.dumps(op["responses"]):
                continue
            url = re.sub(r"\{([^}]+)\}", lambda m: values.get(m.group(1).lower(), "1"), path)
            query = [p["name"] for p in op.get("parameters", []) if p["in"] == "query"]
            if query:
                url += "?" + "&".join("%s=%s" % (q, values.get(q.lower(), "")) for q in query)
            r = self.server.get(url, token=token)
            if r.header("Content-Type").startswith("application/json"):
                answers.append({"method": method, "path": path, "status": r.status, "body": r.json()})
        self.assertGreater(len(answers), 50)
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as doc, \
                tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as seen:
            doc.write(self.text)
            json.dump(answers, seen)
        try:
            r = subprocess.run(["node", CHECK, doc.name, seen.name], capture_output=True, text=True, timeout=120)
        finally:
            os.unlink(doc.name)
            os.unlink(seen.name)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_request_record_keys_and_rules(self):
        doc = self.doc()
        op = doc["paths"]["/api/v1/room-modify"]["post"]
        ref = op["requestBody"]["content"]["application/json"]["schema"]["$ref"]
        schema = doc["components"]["schemas"][ref.rsplit("/", 1)[1]]
        self.assertEqual(list(schema["properties"])[:3], ["roomId", "operationType", "operationValue"])
        self.assertEqual(schema["properties"]["roomId"], {"type": "string", "minLength": 1, "maxLength": 50})
        self.assertEqual(schema["properties"]["operationType"], {"type": "integer"})
        self.assertIn("shopId", schema["required"])


if __name__ == "__main__":
    unittest.main()
