-- Technicians and staff, headships, shifts, leave and skills.
-- Column names and kinds follow the shop's SQL Server database: INT/BIGINT for integers, FLOAT
-- for 64-bit and REAL for 32-bit floats (money is FLOAT, both read as doubles), DATETIME for
-- wall-clock times written as 'YYYY-MM-DD HH:MM:SS' texts. Texts are TEXT without a length:
-- the SQLite ODBC driver sizes its read buffers from a declared length in characters, which
-- cuts Chinese text short.

-- Technicians and other staff. F_ARCHIVESID is the worker id every F_WORKERID holds,
-- F_ID the show id printed and called out.
CREATE TABLE IF NOT EXISTS T_WORKER (
  F_ARCHIVESID             TEXT NOT NULL PRIMARY KEY,
  F_ID                     TEXT,
  F_NAME                   TEXT,
  F_SEX                    TEXT,
  F_BORNDATE               DATETIME,
  F_TELEPHONE              TEXT,
  F_HEADSHIPID             TEXT,
  F_IDCARD                 TEXT,
  F_JOINDATE               DATETIME,
  F_STATE                  TEXT,
  F_DIMISSIONDATE          DATETIME,
  F_ADDRESS                TEXT,
  F_REMARK                 TEXT,
  F_SHOPID                 TEXT,
  F_DEDUCTQUOTIETY         FLOAT,
  F_INDEX                  INT,
  F_WORKSTATE              TEXT,
  F_INDEXTYPE              INT,
  F_TRANSMITGROUP          TEXT,
  F_STARTDATETIME          DATETIME,
  F_SALARY                 TEXT,
  F_PHOTOPATH              TEXT,
  F_NAMEDEDUCTQUOTIETY     FLOAT,
  F_PASSWORD               TEXT,
  F_LUNARYBORNDATE         DATETIME,
  F_ISDEDUCTENABLE         INT,
  F_TRUENAME               TEXT,
  F_STRONGSUIT             TEXT,
  F_NATION                 TEXT,
  F_STATURE                INT,
  F_DIPLOMA                TEXT,
  F_HEALTH                 TEXT,
  F_STARTWORKINGDATE       DATETIME,
  F_FAMILY                 TEXT,
  F_EXPERIENCE             TEXT,
  F_ISARCHIVES             INT,
  F_ISCONTRACT             INT,
  F_DEDUCTQUOTIETYTYPE     TEXT,
  F_NAMEDEDUCTQUOTIETYTYPE TEXT,
  F_CARDID                 TEXT,
  F_POPEDOMVALUE           TEXT,
  F_HEADSHIPFLAG           TEXT,
  F_CARDTYPE               INT,
  F_ATTID                  INT,
  F_HEADSHIPTRAIT          INT,
  F_ISRECOMMEND            INT,
  F_WORKERROOMID           TEXT,
  F_DISPOSEOPTIONID        TEXT,
  F_ZODIAC                 TEXT,
  F_ISMARRY                INT,
  F_QQ                     TEXT,
  F_PETNAME                TEXT,
  F_DOCUMENT               TEXT,
  F_TEAMID                 TEXT,
  F_OPENID                 TEXT
);

CREATE INDEX IF NOT EXISTS IX_WORKER_SHOPID_ID ON T_WORKER (F_SHOPID, F_ID);

-- Job grades (no shop column).
CREATE TABLE IF NOT EXISTS T_HEADSHIP (
  F_ID                     TEXT NOT NULL PRIMARY KEY,
  F_NAME                   TEXT,
  F_ISQUEUE                INT,
  F_ATTENDANCE             INT,
  F_ISNAMEDPRIOR           INT,
  F_ISNAMEDSTOP            INT,
  F_ISOVERTIMESTOP         INT,
  F_TYPE                   INT,
  F_ISCHANGEMODEL          INT,
  F_IsOverTimeForEarlyWork INT,
  F_ORDERINDEX             INT,
  F_AVAILABLE              INT
);

-- Mixed queueing: a goods served in one headship also counts a turn in F_CASCADEHEADSHIP.
CREATE TABLE IF NOT EXISTS T_HEADSHIPMIXED (
  F_AUTOID          INTEGER PRIMARY KEY AUTOINCREMENT,
  F_GOODSID         TEXT,
  F_SHOPID          TEXT,
  F_CASCADEHEADSHIP TEXT
);

-- Plus-turn rules of the fixed queue.
CREATE TABLE IF NOT EXISTS T_HEADSHIPSCHEDULE (
  F_ID         TEXT NOT NULL PRIMARY KEY,
  F_SHOPID     TEXT,
  F_SCHEDULEID TEXT,
  F_HEADSHIPID TEXT,
  F_CONDITION  INT,
  F_PLUSTURN   INT,
  F_ACTIVETIME TEXT
);

-- Shifts. Only the time of day of the stored times is used.
CREATE TABLE IF NOT EXISTS T_SCHEDULE (
  F_ID                   TEXT NOT NULL PRIMARY KEY,
  F_NAME                 TEXT,
  F_TIME                 DATETIME,
  F_TYPE                 TEXT,
  F_REMARK               TEXT,
  F_TIMEOFF              DATETIME,
  F_DRAWFLAG             INT,
  F_SHOPID               TEXT,
  F_DISTANCEMINUTE       INT,
  F_OUTTIME              DATETIME,
  F_OUTTIMEOFF           DATETIME,
  F_OUTDISTANCEMINUTE    INT,
  F_WORKERQUEUESHEDULEID TEXT,
  F_SCHEDULETIMEAUTOID   INT,
  F_QUEUEINDEX           INT
);

-- Leave and pause records. The server draws F_AUTOID from the T_LEAVE counter, so it is
-- not filled by SQLite (an insert without it still gets the next rowid).
CREATE TABLE IF NOT EXISTS T_LEAVE (
  F_AUTOID       INTEGER NOT NULL PRIMARY KEY,
  F_WORKERID     TEXT,
  F_SHOPID       TEXT,
  F_BEGINTIME    DATETIME,
  F_ENDTIME      DATETIME,
  F_REASON       TEXT,
  F_REMARK       TEXT,
  F_ENDLEAVETIME DATETIME,
  F_USERID       TEXT,
  F_STATE        TEXT,
  F_DAYCOUNT     FLOAT,
  F_ISLEAVE      INT,
  F_ISSTOP       INT
);

CREATE INDEX IF NOT EXISTS IX_LEAVE_WORKERID ON T_LEAVE (F_WORKERID);

-- Goods a technician must not be given.
CREATE TABLE IF NOT EXISTS T_WORKERSKILL (
  F_ID         TEXT NOT NULL PRIMARY KEY,
  F_WorkerID   TEXT,
  F_HeadShipID TEXT,
  F_unGoodsID  TEXT,
  F_SHOPID     TEXT,
  F_Remark     TEXT
);

-- Monthly shift roster, one row per technician and month, F_1..F_31 the shift of each day.
-- Written by the back office, which names no key, so F_ID carries no constraint.
CREATE TABLE IF NOT EXISTS T_DISPOSE (
  F_ID                   TEXT,
  F_WORKID               TEXT,
  F_MONTH                DATETIME,
  F_SHOPID               TEXT,
  F_LASTSCHEDULEID       TEXT,
  F_LASTDISPOSEOPTION    TEXT,
  F_TMPLASTDISPOSEOPTION TEXT,
  F_USER                 TEXT,
  F_REMARK               TEXT,
  F_1                    TEXT,
  F_2                    TEXT,
  F_3                    TEXT,
  F_4                    TEXT,
  F_5                    TEXT,
  F_6                    TEXT,
  F_7                    TEXT,
  F_8                    TEXT,
  F_9                    TEXT,
  F_10                   TEXT,
  F_11                   TEXT,
  F_12                   TEXT,
  F_13                   TEXT,
  F_14                   TEXT,
  F_15                   TEXT,
  F_16                   TEXT,
  F_17                   TEXT,
  F_18                   TEXT,
  F_19                   TEXT,
  F_20                   TEXT,
  F_21                   TEXT,
  F_22                   TEXT,
  F_23                   TEXT,
  F_24                   TEXT,
  F_25                   TEXT,
  F_26                   TEXT,
  F_27                   TEXT,
  F_28                   TEXT,
  F_29                   TEXT,
  F_30                   TEXT,
  F_31                   TEXT
);

CREATE INDEX IF NOT EXISTS IX_DISPOSE_SHOPID_MONTH ON T_DISPOSE (F_SHOPID, F_MONTH);

-- Technicians' rest rooms. Only F_ID and F_NAME are read (joined on T_WORKER.F_WORKERROOMID),
-- F_SHOPID added as on every shop table.
CREATE TABLE IF NOT EXISTS T_WORKERROOM (
  F_ID     TEXT NOT NULL PRIMARY KEY,
  F_NAME   TEXT,
  F_SHOPID TEXT
);

-- Attendance records behind V_ATTENDANCE (keys from the T_ATTENDANCE counter). The shop database
-- only shows them through that view, so the columns here are the view's, less the worker and
-- shift columns the view joins in.
CREATE TABLE IF NOT EXISTS T_ATTENDANCE (
  F_ID            TEXT NOT NULL PRIMARY KEY,
  F_WORKERID      TEXT,
  F_DATETIME      DATETIME,
  F_ONTIME        DATETIME,
  F_REMARK        TEXT,
  F_SHOPID        TEXT,
  F_ISONDUTY      INT,
  F_SCHEDULEID    TEXT,
  F_TRANSMITGROUP TEXT,
  F_STATE         TEXT,
  F_ISHANDCRAFT   INT
);

CREATE INDEX IF NOT EXISTS IX_ATTENDANCE_SHOPID_DATETIME ON T_ATTENDANCE (F_SHOPID, F_DATETIME);
