-- Payment lines, checkouts and their summaries, payment kinds, tickets, credit, online coupons
-- and online payment orders.

-- Payment and discount lines of a bill group (F_PAYID), a bill or an item.
CREATE TABLE IF NOT EXISTS T_PROPAYMENTLIST (
  F_ID                    TEXT NOT NULL PRIMARY KEY,
  F_PAYID                 TEXT,
  F_TYPE                  INT,
  F_CLIENTID              TEXT,
  F_TICKETTYPE            INT,
  F_MONEY                 FLOAT,
  F_RECEIVEID             TEXT,
  F_CONSUMEID             TEXT,
  F_REBATE                REAL,
  F_ONLINECLIENTID        TEXT,
  F_ISREADCARD            INT,
  F_OPENID                TEXT,
  F_ISTIME                INT,
  F_DATETIME              DATETIME,
  F_SHOPID                TEXT,
  F_TIMEGOODSID           TEXT,
  F_TIMEGOODSCOUNT        REAL,
  F_REMARK                TEXT,
  F_ONLINEPAYID           TEXT,
  F_NAME                  TEXT,
  F_TICKETID              TEXT,
  F_ONLINEPAYTYPE         INT,
  F_KEYID                 TEXT,
  F_VALUE                 REAL,
  F_TICKETCONSUMETYPE     INT,
  F_CLIENTCANCOSTMONEY    REAL,
  F_CLIENTACTUALREBATE    REAL,
  F_TICKETTYPEID          TEXT,
  F_PRIORCHECKOUTID       TEXT,
  F_USERNAME              TEXT,
  F_AVAILABLE             INT,
  F_EXTENDINFO            TEXT,
  F_MONEYLOGID            TEXT,
  F_CANCELMONEYLOGID      TEXT,
  F_TicketOperationType   INT,
  F_DiscountOperationType INT,
  F_TICKETSNID            TEXT,
  F_CARDTYPEID            TEXT,
  F_REBATEMONEY           FLOAT,
  F_CLIENTFACTMONEY       FLOAT,
  F_CLIENTPRESENTMONEY    FLOAT,
  F_VOPPAYORDERID         TEXT
);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_PAYID ON T_PROPAYMENTLIST (F_PAYID);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_RECEIVEID ON T_PROPAYMENTLIST (F_RECEIVEID);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_CONSUMEID ON T_PROPAYMENTLIST (F_CONSUMEID);

-- Settled checkouts, written once.
CREATE TABLE IF NOT EXISTS T_CHECKOUT (
  F_ID                 TEXT NOT NULL PRIMARY KEY,
  F_DATETIME           DATETIME,
  F_CONSUME            FLOAT,
  F_EARNEST            FLOAT,
  F_REBATE             FLOAT,
  F_REBATEMONEY        FLOAT,
  F_ODDMENT            FLOAT,
  F_GATHERING          FLOAT,
  F_CLIENTID           TEXT,
  F_REMARK             TEXT,
  F_TYPE               TEXT,
  F_USERID             TEXT,
  F_TICKET             FLOAT,
  F_SHOPID             TEXT,
  F_EFFECT             TEXT,
  F_INTEGRAL           FLOAT,
  F_TRANSMITGROUP      TEXT,
  F_INTRODUCERID       TEXT,
  F_INTRODUCERINTEGRAL FLOAT,
  F_OTHERINFO          TEXT,
  F_RECEIVEID          TEXT,
  F_CLIENTREBATE       FLOAT,
  F_SUPPLEMENTMONEY    FLOAT,
  F_CLIENTCANCOSTMONEY FLOAT,
  F_GATHERINGSUM       FLOAT,
  F_ROOMID             TEXT,
  F_HANDBRANDID        TEXT,
  F_SUPPLEMENTAUTOID   TEXT,
  F_HANDWORKID         TEXT,
  F_ISSTROKECARD       INT,
  F_ISDATAUPLOAD       INT,
  F_ISPACKAGE          INT,
  F_ISCHECKED          INT,
  F_LASTDATE           DATETIME,
  F_ExpenseCardID      TEXT,
  F_ExpenseCardCode    TEXT,
  F_PAYID              TEXT
);

CREATE INDEX IF NOT EXISTS IX_CHECKOUT_SHOPID_DATETIME ON T_CHECKOUT (F_SHOPID, F_DATETIME);

-- Checkout summary per payment kind name.
CREATE TABLE IF NOT EXISTS T_CHECKOUTPAYMENT (
  F_ID                 TEXT NOT NULL PRIMARY KEY,
  F_CHECKOUTID         TEXT,
  F_TYPE               TEXT,
  F_GATHERING          FLOAT,
  F_CLIENTID           TEXT,
  F_INTEGRAL           FLOAT,
  F_INTRODUCERID       TEXT,
  F_INTRODUCERINTEGRAL FLOAT,
  F_CLIENTCANCOSTMONEY FLOAT,
  F_CLIENTFACTMONEY    FLOAT,
  F_CLIENTPRESENTMONEY FLOAT
);

CREATE INDEX IF NOT EXISTS IX_CHECKOUTPAYMENT_CHECKOUTID ON T_CHECKOUTPAYMENT (F_CHECKOUTID);

-- Payment kinds, maintained by the back office.
CREATE TABLE IF NOT EXISTS T_CHECKOUTTYPE (
  F_ID              TEXT NOT NULL PRIMARY KEY,
  F_NAME            TEXT,
  F_OrderID         TEXT,
  F_IsStop          INT,
  F_IsSupplent      INT,
  F_IsCheckout      INT,
  F_IsNeedAuthorize INT,
  F_ReckonInBussion INT,
  F_CanModifyMoney  INT
);

-- Tickets (vouchers) used on items or entered by hand.
CREATE TABLE IF NOT EXISTS T_TICKET (
  F_ID                     TEXT NOT NULL PRIMARY KEY,
  F_MONEY                  FLOAT,
  F_STARTDATE              DATETIME,
  F_ENDDATE                DATETIME,
  F_STATE                  INT,
  F_TYPE                   TEXT,
  F_SENDUSER               TEXT,
  F_SENDDATE               DATETIME,
  F_SENDSHOPID             TEXT,
  F_CHECKOUTID             TEXT,
  F_CHECKOUTSHOPID         TEXT,
  F_CHECKOUTTIME           DATETIME,
  F_CHECKOUTUSER           TEXT,
  F_CLIENTID               TEXT,
  F_PHONE                  TEXT,
  F_NAME                   TEXT,
  F_REMARK                 TEXT,
  F_SNID                   TEXT,
  F_SHOPID                 TEXT,
  F_CONSUMEID              TEXT,
  F_OLDMONEY               FLOAT,
  F_RECEIVEID              TEXT,
  F_OpenID                 TEXT,
  F_GivingCount            INT,
  F_ClientPromotionID      TEXT,
  F_PackageTicketIssuingID TEXT,
  F_IsECoupon              INT,
  F_BUYERPAYMONEY          FLOAT,
  F_ECOUPONNAME            TEXT,
  F_ECOUPONITEMNAME        TEXT,
  F_BUSINESSNAME           TEXT
);

CREATE INDEX IF NOT EXISTS IX_TICKET_CONSUMEID ON T_TICKET (F_CONSUMEID);

-- Ticket types.
CREATE TABLE IF NOT EXISTS T_TICKETTYPE (
  F_ID               TEXT NOT NULL PRIMARY KEY,
  F_NAME             TEXT,
  F_ISCHECKSHOPID    INT,
  F_MONEY            FLOAT,
  F_COSTTYPE         INT,
  F_FACTORTYPE       INT,
  F_CONSUMETYPE      INT,
  F_ISMONEYCANREBATE INT,
  F_MONEYREBATETYPE  INT,
  F_ISGIFTVOUCHER    INT,
  F_GivingCount      INT,
  F_ShopID           TEXT,
  F_IsStop           INT,
  F_Remark           TEXT
);

-- Credit (hang-up) records copied from the cloud.
CREATE TABLE IF NOT EXISTS T_CREDITINFO (
  F_ID              TEXT NOT NULL PRIMARY KEY,
  F_DATETIME        DATETIME,
  F_USERINFOID      TEXT,
  F_PAYID           TEXT,
  F_CHECKOUTID      TEXT,
  F_MONEY           FLOAT,
  F_STATE           TEXT,
  F_USERID          TEXT,
  F_REMARK          TEXT,
  F_REPAYMENTINFOID TEXT,
  F_SHOPID          TEXT
);

-- Online platform coupons. Apart from F_ID the columns carry the platform's own JSON names.
CREATE TABLE IF NOT EXISTS T_ONLINEECoupon (
  F_ID                TEXT NOT NULL PRIMARY KEY,
  buyerPayAmount      TEXT,
  currentPrice        TEXT,
  discountAmount      TEXT,
  itemId              TEXT,
  itemName            TEXT,
  koubeiSubsidyAmount TEXT,
  originalPrice       TEXT,
  receiptAmount       TEXT,
  requestId           TEXT,
  ticketCode          TEXT,
  ticketTransId       TEXT,
  useDate             TEXT,
  useShopId           TEXT,
  useShopName         TEXT,
  error_code          TEXT,
  error_describe      TEXT,
  datetime            DATETIME,
  userId              TEXT,
  isDone              INT
);

CREATE INDEX IF NOT EXISTS IX_ONLINEECOUPON_ticketCode ON T_ONLINEECoupon (ticketCode);

-- Online payment orders at the payment gateway (F_ID is the gateway order number).
CREATE TABLE IF NOT EXISTS T_VOPPAYPRO (
  F_ID             TEXT NOT NULL PRIMARY KEY,
  F_TYPE           INT,
  F_DATETIME       DATETIME,
  F_PAYCOMPANY     TEXT,
  F_MONEY          FLOAT,
  F_PAYTIME        DATETIME,
  F_STATE          TEXT,
  F_KEYID          TEXT,
  F_PAYTYPE        TEXT,
  F_REFUNDDATETIME DATETIME,
  F_REFUNDID       TEXT,
  F_REFUNDMONEY    FLOAT,
  F_REFUNDREMARK   TEXT,
  F_REMARK         TEXT,
  F_SHOPID         TEXT,
  F_ORDERID        TEXT,
  F_LASTUPDATETIME DATETIME,
  F_USERID         TEXT,
  F_PAYID          TEXT
);

CREATE INDEX IF NOT EXISTS IX_VOPPAYPRO_KEYID ON T_VOPPAYPRO (F_KEYID);
