// Validates an OpenAPI document with maintained validators: node check.js FILE [ANSWERS]
// The document is checked against the OpenAPI 3.1 schema with its references resolved
// (swagger-parser), and every schema in it against the JSON Schema 2020-12 meta-schema (ajv),
// which the OpenAPI schema leaves unchecked. ANSWERS, when given, is a JSON list of real answers
// [{"method","path","status","body"}] (path as the document writes it, "/room/{shopid}"), each
// checked against the schema the document gives for it. Exits 1 with the validators' messages.
const fs = require('fs');
const SwaggerParser = require('@apidevtools/swagger-parser');
const Ajv2020 = require('ajv/dist/2020');

function schemaProblems(doc) {
  const ajv = new Ajv2020({ strict: false });
  const problems = [];
  const check = (where, schema) => {
    if (!ajv.validateSchema(schema)) problems.push(`${where}: ${ajv.errorsText(ajv.errors)}`);
  };
  for (const [name, schema] of Object.entries(doc.components?.schemas ?? {})) check(`schema ${name}`, schema);
  // Inline schemas of parameters, bodies and answers.
  const walk = (node, where) => {
    if (Array.isArray(node)) return node.forEach((n, i) => walk(n, `${where}/${i}`));
    if (node === null || typeof node !== 'object') return;
    for (const [key, value] of Object.entries(node)) {
      if (key === 'schema') check(`${where}/schema`, value);
      else walk(value, `${where}/${key}`);
    }
  };
  walk(doc.paths ?? {}, '#/paths');
  return problems;
}

(async () => {
  const file = process.argv[2];
  if (!file) {
    console.error('usage: node check.js FILE');
    process.exit(2);
  }
  const problems = schemaProblems(JSON.parse(fs.readFileSync(file, 'utf8')));
  if (problems.length) {
    console.error(problems.join('\n'));
    process.exit(1);
  }
  let api;
  try {
    api = await SwaggerParser.validate(file);
    console.log(`valid: OpenAPI ${api.openapi}, ${Object.keys(api.paths).length} paths`);
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
  if (process.argv[3]) {
    const answers = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
    // validate() leaves the document with its references resolved.
    const ajv = new Ajv2020({ strict: false });
    const wrong = [];
    for (const a of answers) {
      const op = api.paths[a.path]?.[a.method.toLowerCase()];
      const media = op?.responses?.[String(a.status)]?.content?.['application/json'];
      if (!media) {
        wrong.push(`${a.method} ${a.path}: the document has no JSON answer for status ${a.status}`);
        continue;
      }
      const validate = ajv.compile(media.schema);
      if (!validate(a.body)) wrong.push(`${a.method} ${a.path} (${a.status}): ${ajv.errorsText(validate.errors)}`);
    }
    if (wrong.length) {
      console.error(wrong.join('\n'));
      process.exit(1);
    }
    console.log(`${answers.length} answers match the document`);
  }
})();
