-- Identifier counters: one row per counter name and shop (type 2), or per name with a
-- NULL shop (type 1). The unique index treats the NULL shop as one value, so two writers
-- can never create the same counter twice.
CREATE TABLE IF NOT EXISTS T_AUTOID (
  F_ID TEXT NOT NULL,
  F_TYPE INT,
  F_VALUE BIGINT,
  F_FORMAT TEXT,
  F_REMARK TEXT,
  F_SHOPID TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_AUTOID ON T_AUTOID (F_ID, IFNULL(F_SHOPID, ''));

-- The change log. F_DATETIME is its nominal key but rows of one operation share one
-- time, so it is indexed, not unique.
CREATE TABLE IF NOT EXISTS T_UPDATELOG (
  F_TABLENAME TEXT,
  F_KEYID TEXT,
  F_OPERATION TEXT,
  F_DATETIME DATETIME NOT NULL,
  F_USERNAME TEXT,
  F_TRANSMITGROUP TEXT,
  F_SHOPID TEXT,
  F_REMARK TEXT,
  F_RECEIVEID TEXT,
  F_CHECKOUTID TEXT,
  F_HANDBRANDID TEXT,
  F_CONSUMEID TEXT,
  F_CONSUMEWORKERID TEXT,
  F_ROOMID TEXT,
  F_WORKERID TEXT,
  F_IsUpload INT,
  F_PLATFORMTYPE TEXT,
  F_OLDROOMID TEXT,
  F_OLDRECEIVEID TEXT
);
CREATE INDEX IF NOT EXISTS IX_UPDATELOG_DATETIME ON T_UPDATELOG (F_DATETIME);
