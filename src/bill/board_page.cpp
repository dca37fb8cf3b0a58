// The /board page: a browser view of the room board. It logs in through /auth like any
// terminal, reads /api/v1/room/state/:shopid with that token, and listens on "/vop/roomstate"
// through the MQTT WebSocket bridge (a small MQTT 3.1.1 client below) to redraw the rooms
// whenever the board is stored again. The server writes its own bridge into the page (the
// "mqtt-bridge" meta tag); "?ws=" overrides it.
#include <cctype>
#include <string>

#include "bill/room_routes.hpp"

namespace spa::bill {

namespace {

// Placeholder in the template's mqtt-bridge meta tag. BoardPage replaces its first occurrence, so
// the mark must not appear earlier in the template, and both spellings must change together.
const char* const kBridgeMark = "@BRIDGE@";

// Holds the markup, styles and script as one text, built on the first call and handed out by
// reference. BoardPage edits a copy, so the mark is still there for the next request.
const std::string& PageTemplate() {
  // In the script, login keeps the token, loads the board once and then starts listening; the
  // listening flag stops a new login after a 401 from opening a second socket. reload runs one
  // fetch at a time: if three notices arrive during a fetch, each sets again, and the loop makes
  // one more fetch for all three. draw puts room data in through textContent, so names are shown
  // as text and not read as markup. Quotes and backslashes need no escaping in this raw string,
  // but a closing parenthesis followed by HTML and a double quote would end it.
  static const std::string page = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="mqtt-bridge" content="@BRIDGE@">
<title>房态</title>
<style>
  body { font-family: "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", "Source Han Sans SC",
         "WenQuanYi Micro Hei", sans-serif; margin: 0; background: #f3f4f6; color: #111; }
  header { display: flex; gap: 1em; align-items: center; padding: .6em 1em; background: #1f2937; color: #fff; }
  header h1 { font-size: 1.1em; margin: 0; }
  #status { font-size: .9em; opacity: .85; }
  form { display: flex; flex-wrap: wrap; gap: .5em; padding: 1em; }
  form input { padding: .3em; }
  #rooms { display: grid; grid-template-columns: repeat(auto-fill, minmax(11em, 1fr)); gap: .6em; padding: 1em; }
  .room { border-radius: 6px; padding: .5em .7em; background: #fff; border-left: 6px solid #9ca3af; }
  .room .id { font-size: 1.3em; font-weight: bold; }
  .room .state { float: right; font-size: .9em; }
  .room .workers, .room .extra { font-size: .85em; margin-top: .3em; }
  .s-free { border-color: #10b981; }
  .s-busy { border-color: #ef4444; }
  .s-dirty { border-color: #f59e0b; }
  .s-done { border-color: #3b82f6; }
  #error { color: #b91c1c; padding: 0 1em; }
</style>
</head>
<body data-refresh-count="0" data-subscribed="0">
<header><h1>房态</h1><span id="status">未登录</span></header>
<form id="login">
  <input id="username" placeholder="用户名" autocomplete="username" required>
  <input id="password" type="password" placeholder="密码" autocomplete="current-password" required>
  <input id="shop" placeholder="门店" required>
  <input id="ws" placeholder="ws://主机:端口/mqtt">
  <button id="enter" type="submit">登录</button>
</form>
<div id="error"></div>
<div id="rooms"></div>
<script>
"use strict";
const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
$("shop").value = params.get("shop") || "";
// The bridge: "?ws=" (a port or a whole address) when given, else the one the server runs
// ("ws PORT" or "wss PORT" in the mqtt-bridge meta tag), on the host the page came from.
{
  const ws = params.get("ws") || "";
  const own = (document.querySelector('meta[name="mqtt-bridge"]').content || "").split(" ");
  if (/^\d+$/.test(ws)) $("ws").value = "ws://" + location.hostname + ":" + ws + "/mqtt";
  else if (ws) $("ws").value = ws;
  else if (own.length === 2) $("ws").value = own[0] + "://" + location.hostname + ":" + own[1] + "/mqtt";
}
let token = "";
let shop = "";
let loading = false, again = false, listening = false;

function setStatus(text) { $("status").textContent = text; }
function showError(text) { $("error").textContent = text || ""; }

async function login(ev) {
  ev.preventDefault();
  showError("");
  const q = new URLSearchParams({ username: $("username").value, password: $("password").value });
  try {
    const r = await fetch("/auth?" + q.toString(), { cache: "no-store" });
    const body = await r.json();
    if (r.status !== 200 || !body.data || !body.data.token) { showError("登录失败: " + (body.msg || r.status)); return; }
    token = body.data.token;
  } catch (e) { showError("登录失败: " + e); return; }
  $("password").value = "";
  shop = $("shop").value;
  $("login").style.display = "none";
  setStatus("门店 " + shop);
  await reload();
  if ($("ws").value && !listening) { listening = true; listen($("ws").value); }
}
$("login").addEventListener("submit", login);

// One load at a time; a notice during a load makes one more load afterwards.
async function reload() {
  if (loading) { again = true; return; }
  loading = true;
  try {
    do {
      again = false;
      const r = await fetch("/api/v1/room/state/" + encodeURIComponent(shop),
                            { headers: { Authorization: token }, cache: "no-store" });
      if (r.status === 401) {  // the token ran out: log in again
        token = "";
        $("login").style.display = "";
        setStatus("未登录");
        showError("请重新登录");
        return;
      }
      const body = await r.json();
      if (r.status !== 200) { showError(body.msg + " " + (typeof body.data === "string" ? body.data : "")); continue; }
      showError("");
      draw(body.data || []);
    } while (again);
  } catch (e) { showError("读取房态失败: " + e); }
  finally { loading = false; }
}

function stateClass(s) {
  if (s === "空闲") return "s-free";
  if (s === "待清扫") return "s-dirty";
  if (s === "已完成") return "s-done";
  if (s === "使用中" || s === "占用" || s === "未点单") return "s-busy";
  return "";
}

const workerStates = ["待上钟", "上钟", "下钟", "待上钟(忙)", "超时"];

function draw(list) {
  const box = $("rooms");
  box.textContent = "";
  for (const info of list) {
    const st = info.roomState || {};
    const card = document.createElement("div");
    card.className = "room " + stateClass(st.state);
    card.dataset.roomId = st.roomID || "";
    card.dataset.state = st.state || "";
    const id = document.createElement("span");
    id.className = "id";
    id.textContent = st.roomShowID || st.roomID || "";
    const state = document.createElement("span");
    state.className = "state";
    state.textContent = (st.state || "") + (st.statePlus ? " · " + st.statePlus : "");
    const type = document.createElement("div");
    type.className = "extra";
    type.textContent = (st.roomTypeName || "") + (st.isDirty ? " 脏房 " + st.dirtyMinute + "分" : "") +
                       (st.isFinished ? " 已完成 " + st.finishedMinute + "分" : "");
    const workers = document.createElement("div");
    workers.className = "workers";
    workers.textContent = (info.artifice || []).map(a =>
      (a.workerShowId || a.workerID || "?") + " " + (workerStates[a.workerState] || "") + " " + a.minute + "分").join("，");
    const money = document.createElement("div");
    money.className = "extra";
    const c = info.consumption || {};
    if (c.consumeTotalMoney || c.prePayMoney) money.textContent = "消费 " + c.consumeTotalMoney + " 预付 " + c.prePayMoney;
    card.append(id, state, type, workers, money);
    box.append(card);
  }
  document.body.dataset.refreshCount = String(Number(document.body.dataset.refreshCount) + 1);
}

// ---- A small MQTT 3.1.1 client over WebSocket (QoS 0 subscription) ----
const enc = new TextEncoder(), dec = new TextDecoder();
function mqttString(s) { const b = enc.encode(s); return [b.length >> 8, b.length & 255, ...b]; }
function packet(type, body) {
  const len = []; let n = body.length;
  do { let d = n % 128; n = Math.floor(n / 128); if (n > 0) d |= 128; len.push(d); } while (n > 0);
  return new Uint8Array([type, ...len, ...body]);
}
function listen(url) {
  let sock, ping, buf = new Uint8Array(0);
  const topic = "/vop/roomstate";
  try { sock = new WebSocket(url, ["mqtt"]); } catch (e) { showError("WebSocket: " + e); return; }
  sock.binaryType = "arraybuffer";
  sock.onopen = () => {
    const id = "board-" + Math.random().toString(16).slice(2, 10);
    // CONNECT: protocol "MQTT" level 4, clean session, keep-alive 60 s.
    sock.send(packet(0x10, [...mqttString("MQTT"), 4, 0x02, 0, 60, ...mqttString(id)]));
  };
  sock.onmessage = (ev) => {
    const more = new Uint8Array(ev.data);
    const joined = new Uint8Array(buf.length + more.length);
    joined.set(buf); joined.set(more, buf.length); buf = joined;
    for (;;) {
      if (buf.length < 2) return;
      let len = 0, mul = 1, i = 1, done = false;
      for (; i < buf.length && i < 5; i++) {
        len += (buf[i] & 127) * mul; mul *= 128;
        if ((buf[i] & 128) === 0) { done = true; i++; break; }
      }
      if (!done || buf.length < i + len) return;
      const type = buf[0] >> 4, body = buf.subarray(i, i + len);
      buf = buf.slice(i + len);
      if (type === 2) {  // CONNACK
        if (body[1] !== 0) { showError("MQTT 连接被拒绝: " + body[1]); sock.close(); return; }
        sock.send(packet(0x82, [0, 1, ...mqttString(topic), 0]));
        ping = setInterval(() => sock.send(new Uint8Array([0xC0, 0])), 30000);
      } else if (type === 9) {  // SUBACK
        setStatus("门店 " + shop + " · 实时");
        document.body.dataset.subscribed = "1";
      } else if (type === 3) {  // PUBLISH
        const tlen = (body[0] << 8) | body[1];
        if (dec.decode(body.subarray(2, 2 + tlen)) === topic) reload();
      }
    }
  };
  sock.onclose = () => {
    clearInterval(ping);
    document.body.dataset.subscribed = "0";
    setStatus("门店 " + shop + " · 连接断开，重连中");
    setTimeout(() => listen(url), 3000);
  };
}
</script>
</body>
</html>
)HTML";
  // The script's packet function writes the MQTT length in groups of 7 bits, lowest first, adding
  // 128 when more follow: a body of 200 bytes gives 72 + 128 = 200, then 1. On receipt, onmessage
  // joins the data to buf and takes out complete packets, since a WebSocket message may hold a
  // part of one or several. The topic is subscribed only after an accepting CONNACK. The ping
  // every 30 s stays within the 60 s keep-alive announced in CONNECT, and a closed socket is
  // opened again after 3 s.
  return page;
}

// "ws PORT" for an address of -wsaddr (":8083", "0.0.0.0:8083", "[::]:8083"), else the same
// with "wss" for -wssaddr; empty without a bridge.
std::string BridgeOf(const std::string& ws_addr, const std::string& wss_addr) {
  // Tried in this order, so ws wins when both addresses yield a port. The pairs hold pointers,
  // which avoids copying the address strings.
  for (const auto& [scheme, addr] : {std::pair{"ws", &ws_addr}, std::pair{"wss", &wss_addr}}) {
    // The last colon is the one before the port; searching from the front would stop inside a
    // bracketed IPv6 host such as "[::]:8083".
    auto colon = addr->rfind(':');
    // Text without a colon is taken as the port itself, so "8083" gives the same result as
    // ":8083".
    std::string port = colon == std::string::npos ? *addr : addr->substr(colon + 1);
    // An empty address, or one that ends in a colon, names no port. The highest port, 65535, has
    // five digits, so anything longer is no port either. Both cases move on to the next scheme.
    if (port.empty() || port.size() > 5) continue;
    bool digits = true;
    // isdigit is defined only for unsigned char values and EOF, hence the cast: a byte above 127
    // may be negative as a plain char.
    for (char c : port) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    // The script splits this at the space and uses it only when it gets exactly two parts. From
    // "wss 8084" it builds an address with the wss scheme, the host name the page came from, port
    // 8084 and the path /mqtt.
    if (digits) return std::string(scheme) + " " + port;
  }
  // The script splits an empty value into one part, not two, so it leaves the address field blank.
  // Unless "?ws=" or the user fills that field, no socket is opened and the board stays as it was
  // loaded at login.
  return {};
}

}  // namespace

// The result depends only on the two listener addresses. It holds no shop or room data; the script
// fetches that after login with the user's token.
std::string BoardPage(const std::string& ws_addr, const std::string& wss_addr) {
  std::string page = PageTemplate();
  // The value goes into an HTML attribute without escaping, which works because BridgeOf returns
  // either nothing or a scheme, a space and digits. If the mark were missing from the template,
  // find would give npos and replace would throw std::out_of_range.
  page.replace(page.find(kBridgeMark), std::string(kBridgeMark).size(), BridgeOf(ws_addr, wss_addr));
  return page;
}

}  // namespace spa::bill
