-- The embedded shop database: tables keep the names and column kinds of the shop's
-- SQL Server database, so rows written by the shop's other software read the same.
-- Texts are declared TEXT without a length: the SQLite ODBC driver sizes its read buffers
-- from a declared length in characters, which cuts UTF-8 Chinese text short.

-- Users of the terminals. Passwords and permission texts are stored enciphered.
CREATE TABLE IF NOT EXISTS T_USER (
  F_USERNAME TEXT NOT NULL PRIMARY KEY,
  F_PASSWORD TEXT,
  F_POPEDOMVALUE TEXT,
  F_USEFULSTATE INT,
  F_CHECKOUTREBATEMAX REAL,
  F_ROLENAME TEXT,
  F_SHOPID TEXT
);

-- System values (key/value).
CREATE TABLE IF NOT EXISTS T_SYSTEM (
  F_ID TEXT NOT NULL PRIMARY KEY,
  F_VALUE TEXT,
  F_REMARK TEXT,
  F_TYPE TEXT,
  F_VERSION TEXT,
  F_ADDDATE DATETIME
);
