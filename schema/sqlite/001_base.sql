-- The embedded shop database: tables keep the names and column kinds of the shop's
-- SQL Server database, so rows written by the shop's other software read the same.

-- Users of the terminals. Passwords and permission texts are stored enciphered.
CREATE TABLE IF NOT EXISTS T_USER (
  F_USERNAME NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_PASSWORD NVARCHAR(200),
  F_POPEDOMVALUE NTEXT,
  F_USEFULSTATE INT,
  F_CHECKOUTREBATEMAX REAL,
  F_ROLENAME NVARCHAR(50),
  F_SHOPID NVARCHAR(20)
);

-- System values (key/value).
CREATE TABLE IF NOT EXISTS T_SYSTEM (
  F_ID NVARCHAR(100) NOT NULL PRIMARY KEY,
  F_VALUE NVARCHAR(2000),
  F_REMARK NVARCHAR(500),
  F_TYPE NVARCHAR(50),
  F_VERSION NVARCHAR(50),
  F_ADDDATE DATETIME
);
