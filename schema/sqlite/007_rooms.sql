-- Rooms and seats, room types, floors, hand brands (wristband tags), the stored room board,
-- cleaning records and the room calls.

-- Rooms and hall seats (F_ISSEAT 1). F_CHECKOUTDATETIME holds the reminder time.
CREATE TABLE IF NOT EXISTS T_ROOM (
  F_ID               NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_ROOMTYPEID       NVARCHAR(4000),
  F_STATE            NVARCHAR(4000),
  F_AMOUNT           INT,
  F_CHECKINAMOUNT    INT,
  F_REMARK           NVARCHAR(4000),
  F_SHOPID           NVARCHAR(4000),
  F_FLOORAUTOID      BIGINT,
  F_SHOWID           NVARCHAR(4000),
  F_ISCHARGE         INT,
  F_GOODSID          NVARCHAR(4000),
  F_ISTAKE           INT,
  F_WORKERID         NVARCHAR(4000),
  F_DESTINEDATETIME  DATETIME,
  F_HOMOPHONY        NVARCHAR(4000),
  F_ISLEAST          INT,
  F_LEAST            NVARCHAR(4000),
  F_ISAUDIOMUTING    INT,
  F_ISAUTOTEAREMIND  INT,
  F_CLEANGOODSID     NVARCHAR(4000),
  F_STATEPLUS        NVARCHAR(4000),
  F_ISCHECKOUTALL    INT,
  F_BangWeiRoomCode  NVARCHAR(4000),
  F_ROOMAREANAME     NVARCHAR(4000),
  F_ISDIRTY          INT,
  F_LASTDIRTYTIME    DATETIME,
  F_CHECKOUTDATETIME DATETIME,
  F_ISSEAT           INT
);

CREATE INDEX IF NOT EXISTS IX_ROOM_SHOPID_SHOWID ON T_ROOM (F_SHOPID, F_SHOWID);

-- Room types. F_ORDERINDEX is a text and orders as one.
CREATE TABLE IF NOT EXISTS T_ROOMTYPE (
  F_ID         NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_NAME       NVARCHAR(4000),
  F_ORDERINDEX NVARCHAR(4000),
  F_AVAILABLE  INT,
  F_SHOPID     NVARCHAR(4000)
);

-- Floors.
CREATE TABLE IF NOT EXISTS T_FLOOR (
  F_AUTOID           INTEGER PRIMARY KEY AUTOINCREMENT,
  F_NAME             NVARCHAR(4000),
  F_SHOPID           NVARCHAR(4000),
  F_IndependentVoice INT
);

-- Hand brands.
CREATE TABLE IF NOT EXISTS T_HANDBRAND (
  F_ID                NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_STATE             NVARCHAR(4000),
  F_SHOPID            NVARCHAR(4000),
  F_CARDID            NVARCHAR(4000),
  F_SHOWID            NVARCHAR(4000),
  F_TYPE              NVARCHAR(4000),
  F_HANDBRANDTYPEID   NVARCHAR(4000),
  F_CABINETLOCKCARDID NVARCHAR(4000),
  F_RFID              NVARCHAR(4000),
  F_ISHIDE            INT,
  F_BindExpenseCardID NVARCHAR(4000),
  F_BindDateTime      DATETIME
);

CREATE INDEX IF NOT EXISTS IX_HANDBRAND_SHOPID ON T_HANDBRAND (F_SHOPID);

-- The stored room board, one row per shop (F_ID is the shop id, F_VALUE the JSON array).
CREATE TABLE IF NOT EXISTS T_ROOMFORSHOW (
  F_ID             NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_VALUE          TEXT,
  F_LASTMODIFYTIME DATETIME,
  F_REMARK         NVARCHAR(4000)
);

-- Cleaning records, written by the shop's other software.
CREATE TABLE IF NOT EXISTS T_Depurate (
  F_ID              NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_DATETIME        DATETIME,
  F_ROOMID          NVARCHAR(4000),
  F_WORKERID        NVARCHAR(4000),
  F_STARTTIME       DATETIME,
  F_ENDTIME         DATETIME,
  F_SHOPID          NVARCHAR(4000),
  F_CHECKUPWORKERID NVARCHAR(4000),
  F_CHECKUPTIME     DATETIME,
  F_WORKERIDS       NVARCHAR(4000),
  F_RECEIVEIDS      NVARCHAR(4000),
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
  F_ROOMID     NVARCHAR(4000),
  F_TYPE       INT,
  F_STATE      INT,
  F_SHOPID     NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_REMINDBILL_SHOPID ON T_REMINDBILL (F_SHOPID);

-- Room calls behind V_ROOMCALL, open while F_OFFDATETIME is null. The shop database shows
-- them only through the view: the columns here are the view's, the room show id joined in.
CREATE TABLE IF NOT EXISTS T_ROOMCALL (
  F_ID          NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_DATETIME    DATETIME,
  F_ROOMID      NVARCHAR(4000),
  F_TYPE        NVARCHAR(4000),
  F_OFFDATETIME DATETIME,
  F_SHOPID      NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_ROOMCALL_SHOPID ON T_ROOMCALL (F_SHOPID);

-- Technician calls from the rooms behind V_NAMEDAWAKE, open while F_ENDDATETIME is null. The
-- shop database defines that view over sources of its own: this table exists only in the
-- embedded database to give it rows, with the view's columns (F_ROOMID is the view's F_ID).
CREATE TABLE IF NOT EXISTS T_NAMEDAWAKE (
  F_AUTOID      INTEGER PRIMARY KEY AUTOINCREMENT,
  F_DATETIME    DATETIME,
  F_ROOMID      NVARCHAR(4000),
  F_MSG         NVARCHAR(4000),
  F_ENDDATETIME DATETIME,
  F_SHOPID      NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_NAMEDAWAKE_SHOPID ON T_NAMEDAWAKE (F_SHOPID);
