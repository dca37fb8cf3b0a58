// Parses SQL Server statements with node-sql-parser's T-SQL grammar.
//   node check.js STATEMENTS.json ALLOWLIST
// STATEMENTS.json is a JSON array of statement texts with SOCI's ":name" placeholders
// (read here as T-SQL "@name" parameters). A statement that does not parse fails the check
// unless it contains the fragment of an allow-list line ("fragment<TAB>reason", # comments).
'use strict';
const fs = require('fs');
const { Parser } = require('node-sql-parser');

const [statementsPath, allowPath] = process.argv.slice(2);
const statements = JSON.parse(fs.readFileSync(statementsPath, 'utf8'));
const allow = fs.readFileSync(allowPath, 'utf8').split('\n')
  .filter((l) => l.trim() && !l.startsWith('#'))
  .map((l) => {
    const [fragment, reason] = l.split('\t');
    if (!reason) throw new Error('allow-list line without a reason: ' + l);
    return { fragment, reason, used: 0 };
  });

// ":name" outside quoted texts becomes "@name".
function toTsql(sql) {
  let out = '';
  let quoted = false;
  for (let i = 0; i < sql.length; i++) {
    const c = sql[i];
    if (c === "'") quoted = !quoted;
    if (!quoted && c === ':' && /[A-Za-z_]/.test(sql[i + 1] || '')) out += '@';
    else out += c;
  }
  return out;
}

// The grammar is lenient: it reads some SQLite forms and takes unknown words for variable
// assignments. These checks close those gaps.
const kStatementTypes = new Set(['select', 'insert', 'update', 'delete', 'declare', 'set']);
const kSqliteOnly = [/\bstrftime\s*\(/i, /\bifnull\s*\(/i, /\bjulianday\s*\(/i, /\|\|/, /\bLIMIT\s+\d/i, /\bBEGIN IMMEDIATE\b/i];

function HasLimit(node) {
  if (!node || typeof node !== 'object') return false;
  if (Array.isArray(node)) return node.some(HasLimit);
  if (node.limit && Array.isArray(node.limit.value) && node.limit.value.length) return true;
  return Object.values(node).some(HasLimit);
}

// Throws with the reason when the statement is not T-SQL.
function Check(sql) {
  for (const re of kSqliteOnly) if (re.test(sql)) throw new Error('not T-SQL: ' + re);
  let ast = parser.astify(toTsql(sql), { database: 'transactsql' });
  if (!Array.isArray(ast)) ast = [ast];
  for (const stmt of ast) {
    const s = stmt.stmt || stmt;
    if (!kStatementTypes.has(s.type)) throw new Error('not a statement the store sends: ' + s.type);
  }
  if (HasLimit(ast)) throw new Error('LIMIT is not T-SQL');
}

const parser = new Parser();
let failed = 0;
let allowed = 0;
for (const sql of statements) {
  try {
    Check(sql);
  } catch (e) {
    const entry = allow.find((a) => sql.includes(a.fragment));
    if (entry) {
      entry.used++;
      allowed++;
      continue;
    }
    failed++;
    console.log('does not parse: ' + sql + '\n  ' + String(e.message).split('\n')[0].slice(0, 300));
  }
}
for (const a of allow) if (!a.used) console.log('allow-list entry matched nothing (remove it?): ' + a.fragment);
console.log(`${statements.length} statements: ${statements.length - failed - allowed} parsed, ${allowed} allowed, ${failed} failed`);
process.exit(failed ? 1 : 0);
