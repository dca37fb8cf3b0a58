-- Payment lines, checkouts and their summaries, payment kinds, tickets, credit, online coupons
-- and online payment orders.

-- Payment and discount lines of a bill group (F_PAYID), a bill or an item.
CREATE TABLE IF NOT EXISTS T_PROPAYMENTLIST (
  F_ID                    NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_PAYID                 NVARCHAR(50),
  F_TYPE                  INT,
  F_CLIENTID              NVARCHAR(50),
  F_TICKETTYPE            INT,
  F_MONEY                 FLOAT,
  F_RECEIVEID             NVARCHAR(50),
  F_CONSUMEID             NVARCHAR(50),
  F_REBATE                REAL,
  F_ONLINECLIENTID        NVARCHAR(50),
  F_ISREADCARD            INT,
  F_OPENID                NVARCHAR(50),
  F_ISTIME                INT,
  F_DATETIME              DATETIME,
  F_SHOPID                NVARCHAR(50),
  F_TIMEGOODSID           NVARCHAR(50),
  F_TIMEGOODSCOUNT        REAL,
  F_REMARK                NVARCHAR(500),
  F_ONLINEPAYID           NVARCHAR(50),
  F_NAME                  NVARCHAR(100),
  F_TICKETID              NVARCHAR(500),
  F_ONLINEPAYTYPE         INT,
  F_KEYID                 NVARCHAR(50),
  F_VALUE                 REAL,
  F_TICKETCONSUMETYPE     INT,
  F_CLIENTCANCOSTMONEY    REAL,
  F_CLIENTACTUALREBATE    REAL,
  F_TICKETTYPEID          NVARCHAR(50),
  F_PRIORCHECKOUTID       NVARCHAR(50),
  F_USERNAME              NVARCHAR(100),
  F_AVAILABLE             INT,
  F_EXTENDINFO            NTEXT,
  F_MONEYLOGID            NVARCHAR(50),
  F_CANCELMONEYLOGID      NVARCHAR(50),
  F_TicketOperationType   INT,
  F_DiscountOperationType INT,
  F_TICKETSNID            NVARCHAR(50),
  F_CARDTYPEID            NVARCHAR(50),
  F_REBATEMONEY           FLOAT,
  F_CLIENTFACTMONEY       FLOAT,
  F_CLIENTPRESENTMONEY    FLOAT,
  F_VOPPAYORDERID         NVARCHAR(50)
);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_PAYID ON T_PROPAYMENTLIST (F_PAYID);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_RECEIVEID ON T_PROPAYMENTLIST (F_RECEIVEID);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_CONSUMEID ON T_PROPAYMENTLIST (F_CONSUMEID);

-- Settled checkouts, written once.
CREATE TABLE IF NOT EXISTS T_CHECKOUT (
  F_ID                 NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_DATETIME           DATETIME,
  F_CONSUME            FLOAT,
  F_EARNEST            FLOAT,
  F_REBATE             FLOAT,
  F_REBATEMONEY        FLOAT,
  F_ODDMENT            FLOAT,
  F_GATHERING          FLOAT,
  F_CLIENTID           NVARCHAR(50),
  F_REMARK             NVARCHAR(500),
  F_TYPE               NVARCHAR(500),
  F_USERID             NVARCHAR(50),
  F_TICKET             FLOAT,
  F_SHOPID             NVARCHAR(50),
  F_EFFECT             NVARCHAR(50),
  F_INTEGRAL           FLOAT,
  F_TRANSMITGROUP      NVARCHAR(50),
  F_INTRODUCERID       NVARCHAR(50),
  F_INTRODUCERINTEGRAL FLOAT,
  F_OTHERINFO          NVARCHAR(500),
  F_RECEIVEID          NVARCHAR(500),
  F_CLIENTREBATE       FLOAT,
  F_SUPPLEMENTMONEY    FLOAT,
  F_CLIENTCANCOSTMONEY FLOAT,
  F_GATHERINGSUM       FLOAT,
  F_ROOMID             NVARCHAR(50),
  F_HANDBRANDID        NVARCHAR(50),
  F_SUPPLEMENTAUTOID   NVARCHAR(50),
  F_HANDWORKID         NVARCHAR(50),
  F_ISSTROKECARD       INT,
  F_ISDATAUPLOAD       INT,
  F_ISPACKAGE          INT,
  F_ISCHECKED          INT,
  F_LASTDATE           DATETIME,
  F_ExpenseCardID      NVARCHAR(50),
  F_ExpenseCardCode    NVARCHAR(50),
  F_PAYID              NVARCHAR(50)
);

CREATE INDEX IF NOT EXISTS IX_CHECKOUT_SHOPID_DATETIME ON T_CHECKOUT (F_SHOPID, F_DATETIME);

-- Checkout summary per payment kind name.
CREATE TABLE IF NOT EXISTS T_CHECKOUTPAYMENT (
  F_ID                 NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_CHECKOUTID         NVARCHAR(50),
  F_TYPE               NVARCHAR(50),
  F_GATHERING          FLOAT,
  F_CLIENTID           NVARCHAR(50),
  F_INTEGRAL           FLOAT,
  F_INTRODUCERID       NVARCHAR(50),
  F_INTRODUCERINTEGRAL FLOAT,
  F_CLIENTCANCOSTMONEY FLOAT,
  F_CLIENTFACTMONEY    FLOAT,
  F_CLIENTPRESENTMONEY FLOAT
);

CREATE INDEX IF NOT EXISTS IX_CHECKOUTPAYMENT_CHECKOUTID ON T_CHECKOUTPAYMENT (F_CHECKOUTID);

-- Payment kinds, maintained by the back office.
CREATE TABLE IF NOT EXISTS T_CHECKOUTTYPE (
  F_ID              NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_NAME            NVARCHAR(100),
  F_OrderID         NVARCHAR(50),
  F_IsStop          INT,
  F_IsSupplent      INT,
  F_IsCheckout      INT,
  F_IsNeedAuthorize INT,
  F_ReckonInBussion INT,
  F_CanModifyMoney  INT
);

-- Tickets (vouchers) used on items or entered by hand.
CREATE TABLE IF NOT EXISTS T_TICKET (
  F_ID                     NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_MONEY                  FLOAT,
  F_STARTDATE              DATETIME,
  F_ENDDATE                DATETIME,
  F_STATE                  INT,
  F_TYPE                   NVARCHAR(50),
  F_SENDUSER               NVARCHAR(50),
  F_SENDDATE               DATETIME,
  F_SENDSHOPID             NVARCHAR(50),
  F_CHECKOUTID             NVARCHAR(50),
  F_CHECKOUTSHOPID         NVARCHAR(50),
  F_CHECKOUTTIME           DATETIME,
  F_CHECKOUTUSER           NVARCHAR(50),
  F_CLIENTID               NVARCHAR(50),
  F_PHONE                  NVARCHAR(50),
  F_NAME                   NVARCHAR(100),
  F_REMARK                 NVARCHAR(500),
  F_SNID                   NVARCHAR(50),
  F_SHOPID                 NVARCHAR(50),
  F_CONSUMEID              NVARCHAR(50),
  F_OLDMONEY               FLOAT,
  F_RECEIVEID              NVARCHAR(50),
  F_OpenID                 NVARCHAR(50),
  F_GivingCount            INT,
  F_ClientPromotionID      NVARCHAR(50),
  F_PackageTicketIssuingID NVARCHAR(50),
  F_IsECoupon              INT,
  F_BUYERPAYMONEY          FLOAT,
  F_ECOUPONNAME            NVARCHAR(100),
  F_ECOUPONITEMNAME        NVARCHAR(100),
  F_BUSINESSNAME           NVARCHAR(100)
);

CREATE INDEX IF NOT EXISTS IX_TICKET_CONSUMEID ON T_TICKET (F_CONSUMEID);

-- Ticket types.
CREATE TABLE IF NOT EXISTS T_TICKETTYPE (
  F_ID               NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_NAME             NVARCHAR(100),
  F_ISCHECKSHOPID    INT,
  F_MONEY            FLOAT,
  F_COSTTYPE         INT,
  F_FACTORTYPE       INT,
  F_CONSUMETYPE      INT,
  F_ISMONEYCANREBATE INT,
  F_MONEYREBATETYPE  INT,
  F_ISGIFTVOUCHER    INT,
  F_GivingCount      INT,
  F_ShopID           NVARCHAR(50),
  F_IsStop           INT,
  F_Remark           NVARCHAR(500)
);

-- Credit (hang-up) records copied from the cloud.
CREATE TABLE IF NOT EXISTS T_CREDITINFO (
  F_ID              NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_DATETIME        DATETIME,
  F_USERINFOID      NVARCHAR(50),
  F_PAYID           NVARCHAR(50),
  F_CHECKOUTID      NVARCHAR(50),
  F_MONEY           FLOAT,
  F_STATE           NVARCHAR(50),
  F_USERID          NVARCHAR(50),
  F_REMARK          NVARCHAR(500),
  F_REPAYMENTINFOID NVARCHAR(50),
  F_SHOPID          NVARCHAR(50)
);

-- Online platform coupons. Apart from F_ID the columns carry the platform's own JSON names.
CREATE TABLE IF NOT EXISTS T_ONLINEECoupon (
  F_ID                NVARCHAR(50) NOT NULL PRIMARY KEY,
  buyerPayAmount      NVARCHAR(100),
  currentPrice        NVARCHAR(100),
  discountAmount      NVARCHAR(100),
  itemId              NVARCHAR(100),
  itemName            NVARCHAR(200),
  koubeiSubsidyAmount NVARCHAR(100),
  originalPrice       NVARCHAR(100),
  receiptAmount       NVARCHAR(100),
  requestId           NVARCHAR(100),
  ticketCode          NVARCHAR(100),
  ticketTransId       NVARCHAR(100),
  useDate             NVARCHAR(100),
  useShopId           NVARCHAR(100),
  useShopName         NVARCHAR(200),
  error_code          NVARCHAR(100),
  error_describe      NVARCHAR(500),
  datetime            DATETIME,
  userId              NVARCHAR(50),
  isDone              INT
);

CREATE INDEX IF NOT EXISTS IX_ONLINEECOUPON_ticketCode ON T_ONLINEECoupon (ticketCode);

-- Online payment orders at the payment gateway (F_ID is the gateway order number).
CREATE TABLE IF NOT EXISTS T_VOPPAYPRO (
  F_ID             NVARCHAR(50) NOT NULL PRIMARY KEY,
  F_TYPE           INT,
  F_DATETIME       DATETIME,
  F_PAYCOMPANY     NVARCHAR(50),
  F_MONEY          FLOAT,
  F_PAYTIME        DATETIME,
  F_STATE          NVARCHAR(50),
  F_KEYID          NVARCHAR(50),
  F_PAYTYPE        NVARCHAR(50),
  F_REFUNDDATETIME DATETIME,
  F_REFUNDID       NVARCHAR(50),
  F_REFUNDMONEY    FLOAT,
  F_REFUNDREMARK   NVARCHAR(500),
  F_REMARK         NVARCHAR(500),
  F_SHOPID         NVARCHAR(50),
  F_ORDERID        NVARCHAR(50),
  F_LASTUPDATETIME DATETIME,
  F_USERID         NVARCHAR(50),
  F_PAYID          NVARCHAR(50)
);

CREATE INDEX IF NOT EXISTS IX_VOPPAYPRO_KEYID ON T_VOPPAYPRO (F_KEYID);
