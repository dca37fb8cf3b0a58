-- Rooms and seats, room types, floors, hand brands (wristband tags), the stored room board,
-- cleaning records and the room calls.

-- Rooms and hall seats (F_ISSEAT 1). F_CHECKOUTDATETIME holds the reminder time.
CREATE TABLE IF NOT EXISTS T_ROOM (
  F_ID               TEXT NOT NULL PRIMARY KEY,
  F_ROOMTYPEID       TEXT,
  F_STATE            TEXT,
  F_AMOUNT           INT,
  F_CHECKINAMOUNT    INT,
  F_REMARK           TEXT,
  F_SHOPID           TEXT,
  F_FLOORAUTOID      BIGINT,
  F_SHOWID           TEXT,
  F_ISCHARGE         INT,
  F_GOODSID          TEXT,
  F_ISTAKE           INT,
  F_WORKERID         TEXT,
  F_DESTINEDATETIME  DATETIME,
  F_HOMOPHONY        TEXT,
  F_ISLEAST          INT,
  F_LEAST            TEXT,
  F_ISAUDIOMUTING    INT,
  F_ISAUTOTEAREMIND  INT,
  F_CLEANGOODSID     TEXT,
  F_STATEPLUS        TEXT,
  F_ISCHECKOUTALL    INT,
  F_BangWeiRoomCode  TEXT,
  F_ROOMAREANAME     TEXT,
  F_ISDIRTY          INT,
  F_LASTDIRTYTIME    DATETIME,
  F_CHECKOUTDATETIME DATETIME,
  F_ISSEAT           INT
);

CREATE INDEX IF NOT EXISTS IX_ROOM_SHOPID_SHOWID ON T_ROOM (F_SHOPID, F_SHOWID);

-- Room types. F_ORDERINDEX is a text and orders as one.
CREATE TABLE IF NOT EXISTS T_ROOMTYPE (
  F_ID         TEXT NOT NULL PRIMARY KEY,
  F_NAME       TEXT,
  F_ORDERINDEX TEXT,
  F_AVAILABLE  INT,
  F_SHOPID     TEXT
);

-- Floors.
CREATE TABLE IF NOT EXISTS T_FLOOR (
  F_AUTOID           INTEGER PRIMARY KEY AUTOINCREMENT,
  F_NAME             TEXT,
  F_SHOPID           TEXT,
  F_IndependentVoice INT
);

-- Hand brands.
CREATE TABLE IF NOT EXISTS T_HANDBRAND (
  F_ID                TEXT NOT NULL PRIMARY KEY,
  F_STATE             TEXT,
  F_SHOPID            TEXT,
  F_CARDID            TEXT,
  F_SHOWID            TEXT,
  F_TYPE              TEXT,
  F_HANDBRANDTYPEID   TEXT,
  F_CABINETLOCKCARDID TEXT,
  F_RFID              TEXT,
  F_ISHIDE            INT,
  F_BindExpenseCardID TEXT,
  F_BindDateTime      DATETIME
);

CREATE INDEX IF NOT EXISTS IX_HANDBRAND_SHOPID ON T_HANDBRAND (F_SHOPID);

-- The stored room board, one row per shop (F_ID is the shop id, F_VALUE the JSON array).
CREATE TABLE IF NOT EXISTS T_ROOMFORSHOW (
  F_ID             TEXT NOT NULL PRIMARY KEY,
  F_VALUE          TEXT,
  F_LASTMODIFYTIME DATETIME,
  F_REMARK         TEXT
);

-- Cleaning records, written by the shop's other software.
CREATE TABLE IF NOT EXISTS T_Depurate (
  F_ID              TEXT NOT NULL PRIMARY KEY,
  F_DATETIME        DATETIME,
  F_ROOMID          TEXT,
  F_WORKERID        TEXT,
  F_STARTTIME       DATETIME,
  F_ENDTIME         DATETIME,
  F_SHOPID          TEXT,
  F_CHECKUPWORKERID TEXT,
  F_CHECKUPTIME     DATETIME,
  F_WORKERIDS       TEXT,
  F_RECEIVEIDS      TEXT,
  F_RECEIVEAMOUNT   INT,
  F_NAMEDAMOUNT     INT,
  F_NORMALAMOUNT    INT,
  F_ADDAMOUNT       INT
);

CREATE INDEX IF NOT EXISTS IX_DEPURATE_SHOPID_ENDTIME ON T_Depurate (F_SHOPID, F_ENDTIME);

-- Requests from the rooms (F_TYPE 0 tea, 1 hygiene check, other: hurry), open while F_STATE is 1.
-- Only named with the columns read by the room calls, which are all it has here (no key).
CREATE TABLE IF NOT EXISTS T_REMINDBILL (
  F_UPDATETIME DATETIME,
  F_ROOMID     TEXT,
  F_TYPE       INT,
  F_STATE      INT,
  F_SHOPID     TEXT
);

CREATE INDEX IF NOT EXISTS IX_REMINDBILL_SHOPID ON T_REMINDBILL (F_SHOPID);

-- Room calls behind V_ROOMCALL, open while F_OFFDATETIME is null. The shop database shows
-- them only through the view: the columns here are the view's, the room show id joined in.
CREATE TABLE IF NOT EXISTS T_ROOMCALL (
  F_ID          TEXT NOT NULL PRIMARY KEY,
  F_DATETIME    DATETIME,
  F_ROOMID      TEXT,
  F_TYPE        TEXT,
  F_OFFDATETIME DATETIME,
  F_SHOPID      TEXT
);

CREATE INDEX IF NOT EXISTS IX_ROOMCALL_SHOPID ON T_ROOMCALL (F_SHOPID);

-- Technician calls from the rooms behind V_NAMEDAWAKE, open while F_ENDDATETIME is null. The
-- shop database defines that view over sources of its own: this table exists only in the
-- embedded database to give it rows, with the view's columns (F_ROOMID is the view's F_ID).
CREATE TABLE IF NOT EXISTS T_NAMEDAWAKE (
  F_AUTOID      INTEGER PRIMARY KEY AUTOINCREMENT,
  F_DATETIME    DATETIME,
  F_ROOMID      TEXT,
  F_MSG         TEXT,
  F_ENDDATETIME DATETIME,
  F_SHOPID      TEXT
);

CREATE INDEX IF NOT EXISTS IX_NAMEDAWAKE_SHOPID ON T_NAMEDAWAKE (F_SHOPID);
