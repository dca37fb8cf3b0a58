-- The embedded shop database: tables keep the names and column kinds of the shop's
-- SQL Server database, so rows written by the shop's other software read the same.
-- Text lengths here are in bytes of UTF-8 (three per Chinese character): SQLite ignores
-- them, but the SQLite ODBC driver sizes its read buffers from them, and a TEXT column
-- makes SOCI allocate and the driver clear a 100 MB buffer on every fetch.

-- Users of the terminals. Passwords and permission texts are stored enciphered.
CREATE TABLE IF NOT EXISTS T_USER (
  F_USERNAME NVARCHAR(150) NOT NULL PRIMARY KEY,
  F_PASSWORD NVARCHAR(600),
  F_POPEDOMVALUE NVARCHAR(60000),
  F_USEFULSTATE INT,
  F_CHECKOUTREBATEMAX REAL,
  F_ROLENAME NVARCHAR(150),
  F_SHOPID NVARCHAR(60)
);

-- System values (key/value).
CREATE TABLE IF NOT EXISTS T_SYSTEM (
  F_ID NVARCHAR(300) NOT NULL PRIMARY KEY,
  F_VALUE NVARCHAR(6000),
  F_REMARK NVARCHAR(1500),
  F_TYPE NVARCHAR(150),
  F_VERSION NVARCHAR(150),
  F_ADDDATE DATETIME
);
