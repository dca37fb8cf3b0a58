-- Technicians and staff, headships, shifts, leave and skills.
-- Column names and kinds follow the shop's SQL Server database: INT/BIGINT for integers, FLOAT
-- for 64-bit and REAL for 32-bit floats (money is FLOAT, both read as doubles), DATETIME for
-- wall-clock times written as 'YYYY-MM-DD HH:MM:SS' texts. Texts are NVARCHAR(4000)
-- whatever their length on SQL Server: SQLite ignores the length, but the SQLite ODBC driver
-- sizes its read buffers from it in bytes (three per Chinese character), and a TEXT column
-- would make every fetch allocate and clear a 100 MB buffer.

-- Technicians and other staff. F_ARCHIVESID is the worker id every F_WORKERID holds,
-- F_ID the show id printed and called out.
CREATE TABLE IF NOT EXISTS T_WORKER (
  F_ARCHIVESID             NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_ID                     NVARCHAR(4000),
  F_NAME                   NVARCHAR(4000),
  F_SEX                    NVARCHAR(4000),
  F_BORNDATE               DATETIME,
  F_TELEPHONE              NVARCHAR(4000),
  F_HEADSHIPID             NVARCHAR(4000),
  F_IDCARD                 NVARCHAR(4000),
  F_JOINDATE               DATETIME,
  F_STATE                  NVARCHAR(4000),
  F_DIMISSIONDATE          DATETIME,
  F_ADDRESS                NVARCHAR(4000),
  F_REMARK                 NVARCHAR(4000),
  F_SHOPID                 NVARCHAR(4000),
  F_DEDUCTQUOTIETY         FLOAT,
  F_INDEX                  INT,
  F_WORKSTATE              NVARCHAR(4000),
  F_INDEXTYPE              INT,
  F_TRANSMITGROUP          NVARCHAR(4000),
  F_STARTDATETIME          DATETIME,
  F_SALARY                 NVARCHAR(4000),
  F_PHOTOPATH              NVARCHAR(4000),
  F_NAMEDEDUCTQUOTIETY     FLOAT,
  F_PASSWORD               NVARCHAR(4000),
  F_LUNARYBORNDATE         DATETIME,
  F_ISDEDUCTENABLE         INT,
  F_TRUENAME               NVARCHAR(4000),
  F_STRONGSUIT             NVARCHAR(4000),
  F_NATION                 NVARCHAR(4000),
  F_STATURE                INT,
  F_DIPLOMA                NVARCHAR(4000),
  F_HEALTH                 NVARCHAR(4000),
  F_STARTWORKINGDATE       DATETIME,
  F_FAMILY                 NVARCHAR(4000),
  F_EXPERIENCE             NVARCHAR(4000),
  F_ISARCHIVES             INT,
  F_ISCONTRACT             INT,
  F_DEDUCTQUOTIETYTYPE     NVARCHAR(4000),
  F_NAMEDEDUCTQUOTIETYTYPE NVARCHAR(4000),
  F_CARDID                 NVARCHAR(4000),
  F_POPEDOMVALUE           NVARCHAR(4000),
  F_HEADSHIPFLAG           NVARCHAR(4000),
  F_CARDTYPE               INT,
  F_ATTID                  INT,
  F_HEADSHIPTRAIT          INT,
  F_ISRECOMMEND            INT,
  F_WORKERROOMID           NVARCHAR(4000),
  F_DISPOSEOPTIONID        NVARCHAR(4000),
  F_ZODIAC                 NVARCHAR(4000),
  F_ISMARRY                INT,
  F_QQ                     NVARCHAR(4000),
  F_PETNAME                NVARCHAR(4000),
  F_DOCUMENT               NVARCHAR(4000),
  F_TEAMID                 NVARCHAR(4000),
  F_OPENID                 NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_WORKER_SHOPID_ID ON T_WORKER (F_SHOPID, F_ID);

-- Job grades (no shop column).
CREATE TABLE IF NOT EXISTS T_HEADSHIP (
  F_ID                     NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_NAME                   NVARCHAR(4000),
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
  F_GOODSID         NVARCHAR(4000),
  F_SHOPID          NVARCHAR(4000),
  F_CASCADEHEADSHIP NVARCHAR(4000)
);

-- Plus-turn rules of the fixed queue.
CREATE TABLE IF NOT EXISTS T_HEADSHIPSCHEDULE (
  F_ID         NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_SHOPID     NVARCHAR(4000),
  F_SCHEDULEID NVARCHAR(4000),
  F_HEADSHIPID NVARCHAR(4000),
  F_CONDITION  INT,
  F_PLUSTURN   INT,
  F_ACTIVETIME NVARCHAR(4000)
);

-- Shifts. Only the time of day of the stored times is used.
CREATE TABLE IF NOT EXISTS T_SCHEDULE (
  F_ID                   NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_NAME                 NVARCHAR(4000),
  F_TIME                 DATETIME,
  F_TYPE                 NVARCHAR(4000),
  F_REMARK               NVARCHAR(4000),
  F_TIMEOFF              DATETIME,
  F_DRAWFLAG             INT,
  F_SHOPID               NVARCHAR(4000),
  F_DISTANCEMINUTE       INT,
  F_OUTTIME              DATETIME,
  F_OUTTIMEOFF           DATETIME,
  F_OUTDISTANCEMINUTE    INT,
  F_WORKERQUEUESHEDULEID NVARCHAR(4000),
  F_SCHEDULETIMEAUTOID   INT,
  F_QUEUEINDEX           INT
);

-- Leave and pause records. The server draws F_AUTOID from the T_LEAVE counter, so it is
-- not filled by SQLite (an insert without it still gets the next rowid).
CREATE TABLE IF NOT EXISTS T_LEAVE (
  F_AUTOID       INTEGER NOT NULL PRIMARY KEY,
  F_WORKERID     NVARCHAR(4000),
  F_SHOPID       NVARCHAR(4000),
  F_BEGINTIME    DATETIME,
  F_ENDTIME      DATETIME,
  F_REASON       NVARCHAR(4000),
  F_REMARK       NVARCHAR(4000),
  F_ENDLEAVETIME DATETIME,
  F_USERID       NVARCHAR(4000),
  F_STATE        NVARCHAR(4000),
  F_DAYCOUNT     FLOAT,
  F_ISLEAVE      INT,
  F_ISSTOP       INT
);

CREATE INDEX IF NOT EXISTS IX_LEAVE_WORKERID ON T_LEAVE (F_WORKERID);

-- Goods a technician must not be given.
CREATE TABLE IF NOT EXISTS T_WORKERSKILL (
  F_ID         NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_WorkerID   NVARCHAR(4000),
  F_HeadShipID NVARCHAR(4000),
  F_unGoodsID  NVARCHAR(4000),
  F_SHOPID     NVARCHAR(4000),
  F_Remark     NVARCHAR(4000)
);

-- Monthly shift roster, one row per technician and month, F_1..F_31 the shift of each day.
-- Written by the back office, which names no key, so F_ID carries no constraint.
CREATE TABLE IF NOT EXISTS T_DISPOSE (
  F_ID                   NVARCHAR(4000),
  F_WORKID               NVARCHAR(4000),
  F_MONTH                DATETIME,
  F_SHOPID               NVARCHAR(4000),
  F_LASTSCHEDULEID       NVARCHAR(4000),
  F_LASTDISPOSEOPTION    NVARCHAR(4000),
  F_TMPLASTDISPOSEOPTION NVARCHAR(4000),
  F_USER                 NVARCHAR(4000),
  F_REMARK               NVARCHAR(4000),
  F_1                    NVARCHAR(4000),
  F_2                    NVARCHAR(4000),
  F_3                    NVARCHAR(4000),
  F_4                    NVARCHAR(4000),
  F_5                    NVARCHAR(4000),
  F_6                    NVARCHAR(4000),
  F_7                    NVARCHAR(4000),
  F_8                    NVARCHAR(4000),
  F_9                    NVARCHAR(4000),
  F_10                   NVARCHAR(4000),
  F_11                   NVARCHAR(4000),
  F_12                   NVARCHAR(4000),
  F_13                   NVARCHAR(4000),
  F_14                   NVARCHAR(4000),
  F_15                   NVARCHAR(4000),
  F_16                   NVARCHAR(4000),
  F_17                   NVARCHAR(4000),
  F_18                   NVARCHAR(4000),
  F_19                   NVARCHAR(4000),
  F_20                   NVARCHAR(4000),
  F_21                   NVARCHAR(4000),
  F_22                   NVARCHAR(4000),
  F_23                   NVARCHAR(4000),
  F_24                   NVARCHAR(4000),
  F_25                   NVARCHAR(4000),
  F_26                   NVARCHAR(4000),
  F_27                   NVARCHAR(4000),
  F_28                   NVARCHAR(4000),
  F_29                   NVARCHAR(4000),
  F_30                   NVARCHAR(4000),
  F_31                   NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_DISPOSE_SHOPID_MONTH ON T_DISPOSE (F_SHOPID, F_MONTH);

-- Technicians' rest rooms. Only F_ID and F_NAME are read (joined on T_WORKER.F_WORKERROOMID),
-- F_SHOPID added as on every shop table.
CREATE TABLE IF NOT EXISTS T_WORKERROOM (
  F_ID     NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_NAME   NVARCHAR(4000),
  F_SHOPID NVARCHAR(4000)
);

-- Attendance records behind V_ATTENDANCE (keys from the T_ATTENDANCE counter). The shop database
-- only shows them through that view, so the columns here are the view's, less the worker and
-- shift columns the view joins in.
CREATE TABLE IF NOT EXISTS T_ATTENDANCE (
  F_ID            NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_WORKERID      NVARCHAR(4000),
  F_DATETIME      DATETIME,
  F_ONTIME        DATETIME,
  F_REMARK        NVARCHAR(4000),
  F_SHOPID        NVARCHAR(4000),
  F_ISONDUTY      INT,
  F_SCHEDULEID    NVARCHAR(4000),
  F_TRANSMITGROUP NVARCHAR(4000),
  F_STATE         NVARCHAR(4000),
  F_ISHANDCRAFT   INT
);

CREATE INDEX IF NOT EXISTS IX_ATTENDANCE_SHOPID_DATETIME ON T_ATTENDANCE (F_SHOPID, F_DATETIME);
