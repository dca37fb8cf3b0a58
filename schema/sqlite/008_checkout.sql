-- Payment lines, checkouts and their summaries, payment kinds, tickets, credit, online coupons
-- and online payment orders.

-- Payment and discount lines of a bill group (F_PAYID), a bill or an item.
CREATE TABLE IF NOT EXISTS T_PROPAYMENTLIST (
  F_ID                    NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_PAYID                 NVARCHAR(4000),
  F_TYPE                  INT,
  F_CLIENTID              NVARCHAR(4000),
  F_TICKETTYPE            INT,
  F_MONEY                 FLOAT,
  F_RECEIVEID             NVARCHAR(4000),
  F_CONSUMEID             NVARCHAR(4000),
  F_REBATE                REAL,
  F_ONLINECLIENTID        NVARCHAR(4000),
  F_ISREADCARD            INT,
  F_OPENID                NVARCHAR(4000),
  F_ISTIME                INT,
  F_DATETIME              DATETIME,
  F_SHOPID                NVARCHAR(4000),
  F_TIMEGOODSID           NVARCHAR(4000),
  F_TIMEGOODSCOUNT        REAL,
  F_REMARK                NVARCHAR(4000),
  F_ONLINEPAYID           NVARCHAR(4000),
  F_NAME                  NVARCHAR(4000),
  F_TICKETID              NVARCHAR(4000),
  F_ONLINEPAYTYPE         INT,
  F_KEYID                 NVARCHAR(4000),
  F_VALUE                 REAL,
  F_TICKETCONSUMETYPE     INT,
  F_CLIENTCANCOSTMONEY    REAL,
  F_CLIENTACTUALREBATE    REAL,
  F_TICKETTYPEID          NVARCHAR(4000),
  F_PRIORCHECKOUTID       NVARCHAR(4000),
  F_USERNAME              NVARCHAR(4000),
  F_AVAILABLE             INT,
  F_EXTENDINFO            NVARCHAR(4000),
  F_MONEYLOGID            NVARCHAR(4000),
  F_CANCELMONEYLOGID      NVARCHAR(4000),
  F_TicketOperationType   INT,
  F_DiscountOperationType INT,
  F_TICKETSNID            NVARCHAR(4000),
  F_CARDTYPEID            NVARCHAR(4000),
  F_REBATEMONEY           FLOAT,
  F_CLIENTFACTMONEY       FLOAT,
  F_CLIENTPRESENTMONEY    FLOAT,
  F_VOPPAYORDERID         NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_PAYID ON T_PROPAYMENTLIST (F_PAYID);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_RECEIVEID ON T_PROPAYMENTLIST (F_RECEIVEID);

CREATE INDEX IF NOT EXISTS IX_PROPAYMENTLIST_CONSUMEID ON T_PROPAYMENTLIST (F_CONSUMEID);

-- Settled checkouts, written once.
CREATE TABLE IF NOT EXISTS T_CHECKOUT (
  F_ID                 NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_DATETIME           DATETIME,
  F_CONSUME            FLOAT,
  F_EARNEST            FLOAT,
  F_REBATE             FLOAT,
  F_REBATEMONEY        FLOAT,
  F_ODDMENT            FLOAT,
  F_GATHERING          FLOAT,
  F_CLIENTID           NVARCHAR(4000),
  F_REMARK             NVARCHAR(4000),
  F_TYPE               NVARCHAR(4000),
  F_USERID             NVARCHAR(4000),
  F_TICKET             FLOAT,
  F_SHOPID             NVARCHAR(4000),
  F_EFFECT             NVARCHAR(4000),
  F_INTEGRAL           FLOAT,
  F_TRANSMITGROUP      NVARCHAR(4000),
  F_INTRODUCERID       NVARCHAR(4000),
  F_INTRODUCERINTEGRAL FLOAT,
  F_OTHERINFO          NVARCHAR(4000),
  F_RECEIVEID          NVARCHAR(4000),
  F_CLIENTREBATE       FLOAT,
  F_SUPPLEMENTMONEY    FLOAT,
  F_CLIENTCANCOSTMONEY FLOAT,
  F_GATHERINGSUM       FLOAT,
  F_ROOMID             NVARCHAR(4000),
  F_HANDBRANDID        NVARCHAR(4000),
  F_SUPPLEMENTAUTOID   NVARCHAR(4000),
  F_HANDWORKID         NVARCHAR(4000),
  F_ISSTROKECARD       INT,
  F_ISDATAUPLOAD       INT,
  F_ISPACKAGE          INT,
  F_ISCHECKED          INT,
  F_LASTDATE           DATETIME,
  F_ExpenseCardID      NVARCHAR(4000),
  F_ExpenseCardCode    NVARCHAR(4000),
  F_PAYID              NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_CHECKOUT_SHOPID_DATETIME ON T_CHECKOUT (F_SHOPID, F_DATETIME);

-- Checkout summary per payment kind name.
CREATE TABLE IF NOT EXISTS T_CHECKOUTPAYMENT (
  F_ID                 NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_CHECKOUTID         NVARCHAR(4000),
  F_TYPE               NVARCHAR(4000),
  F_GATHERING          FLOAT,
  F_CLIENTID           NVARCHAR(4000),
  F_INTEGRAL           FLOAT,
  F_INTRODUCERID       NVARCHAR(4000),
  F_INTRODUCERINTEGRAL FLOAT,
  F_CLIENTCANCOSTMONEY FLOAT,
  F_CLIENTFACTMONEY    FLOAT,
  F_CLIENTPRESENTMONEY FLOAT
);

CREATE INDEX IF NOT EXISTS IX_CHECKOUTPAYMENT_CHECKOUTID ON T_CHECKOUTPAYMENT (F_CHECKOUTID);

-- Payment kinds, maintained by the back office.
CREATE TABLE IF NOT EXISTS T_CHECKOUTTYPE (
  F_ID              NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_NAME            NVARCHAR(4000),
  F_OrderID         NVARCHAR(4000),
  F_IsStop          INT,
  F_IsSupplent      INT,
  F_IsCheckout      INT,
  F_IsNeedAuthorize INT,
  F_ReckonInBussion INT,
  F_CanModifyMoney  INT
);

-- Tickets (vouchers) used on items or entered by hand.
CREATE TABLE IF NOT EXISTS T_TICKET (
  F_ID                     NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_MONEY                  FLOAT,
  F_STARTDATE              DATETIME,
  F_ENDDATE                DATETIME,
  F_STATE                  INT,
  F_TYPE                   NVARCHAR(4000),
  F_SENDUSER               NVARCHAR(4000),
  F_SENDDATE               DATETIME,
  F_SENDSHOPID             NVARCHAR(4000),
  F_CHECKOUTID             NVARCHAR(4000),
  F_CHECKOUTSHOPID         NVARCHAR(4000),
  F_CHECKOUTTIME           DATETIME,
  F_CHECKOUTUSER           NVARCHAR(4000),
  F_CLIENTID               NVARCHAR(4000),
  F_PHONE                  NVARCHAR(4000),
  F_NAME                   NVARCHAR(4000),
  F_REMARK                 NVARCHAR(4000),
  F_SNID                   NVARCHAR(4000),
  F_SHOPID                 NVARCHAR(4000),
  F_CONSUMEID              NVARCHAR(4000),
  F_OLDMONEY               FLOAT,
  F_RECEIVEID              NVARCHAR(4000),
  F_OpenID                 NVARCHAR(4000),
  F_GivingCount            INT,
  F_ClientPromotionID      NVARCHAR(4000),
  F_PackageTicketIssuingID NVARCHAR(4000),
  F_IsECoupon              INT,
  F_BUYERPAYMONEY          FLOAT,
  F_ECOUPONNAME            NVARCHAR(4000),
  F_ECOUPONITEMNAME        NVARCHAR(4000),
  F_BUSINESSNAME           NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_TICKET_CONSUMEID ON T_TICKET (F_CONSUMEID);

-- Ticket types.
CREATE TABLE IF NOT EXISTS T_TICKETTYPE (
  F_ID               NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_NAME             NVARCHAR(4000),
  F_ISCHECKSHOPID    INT,
  F_MONEY            FLOAT,
  F_COSTTYPE         INT,
  F_FACTORTYPE       INT,
  F_CONSUMETYPE      INT,
  F_ISMONEYCANREBATE INT,
  F_MONEYREBATETYPE  INT,
  F_ISGIFTVOUCHER    INT,
  F_GivingCount      INT,
  F_ShopID           NVARCHAR(4000),
  F_IsStop           INT,
  F_Remark           NVARCHAR(4000)
);

-- Credit (hang-up) records copied from the cloud.
CREATE TABLE IF NOT EXISTS T_CREDITINFO (
  F_ID              NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_DATETIME        DATETIME,
  F_USERINFOID      NVARCHAR(4000),
  F_PAYID           NVARCHAR(4000),
  F_CHECKOUTID      NVARCHAR(4000),
  F_MONEY           FLOAT,
  F_STATE           NVARCHAR(4000),
  F_USERID          NVARCHAR(4000),
  F_REMARK          NVARCHAR(4000),
  F_REPAYMENTINFOID NVARCHAR(4000),
  F_SHOPID          NVARCHAR(4000)
);

-- Online platform coupons. Apart from F_ID the columns carry the platform's own JSON names.
CREATE TABLE IF NOT EXISTS T_ONLINEECoupon (
  F_ID                NVARCHAR(4000) NOT NULL PRIMARY KEY,
  buyerPayAmount      NVARCHAR(4000),
  currentPrice        NVARCHAR(4000),
  discountAmount      NVARCHAR(4000),
  itemId              NVARCHAR(4000),
  itemName            NVARCHAR(4000),
  koubeiSubsidyAmount NVARCHAR(4000),
  originalPrice       NVARCHAR(4000),
  receiptAmount       NVARCHAR(4000),
  requestId           NVARCHAR(4000),
  ticketCode          NVARCHAR(4000),
  ticketTransId       NVARCHAR(4000),
  useDate             NVARCHAR(4000),
  useShopId           NVARCHAR(4000),
  useShopName         NVARCHAR(4000),
  error_code          NVARCHAR(4000),
  error_describe      NVARCHAR(4000),
  datetime            DATETIME,
  userId              NVARCHAR(4000),
  isDone              INT
);

CREATE INDEX IF NOT EXISTS IX_ONLINEECOUPON_ticketCode ON T_ONLINEECoupon (ticketCode);

-- Online payment orders at the payment gateway (F_ID is the gateway order number).
CREATE TABLE IF NOT EXISTS T_VOPPAYPRO (
  F_ID             NVARCHAR(4000) NOT NULL PRIMARY KEY,
  F_TYPE           INT,
  F_DATETIME       DATETIME,
  F_PAYCOMPANY     NVARCHAR(4000),
  F_MONEY          FLOAT,
  F_PAYTIME        DATETIME,
  F_STATE          NVARCHAR(4000),
  F_KEYID          NVARCHAR(4000),
  F_PAYTYPE        NVARCHAR(4000),
  F_REFUNDDATETIME DATETIME,
  F_REFUNDID       NVARCHAR(4000),
  F_REFUNDMONEY    FLOAT,
  F_REFUNDREMARK   NVARCHAR(4000),
  F_REMARK         NVARCHAR(4000),
  F_SHOPID         NVARCHAR(4000),
  F_ORDERID        NVARCHAR(4000),
  F_LASTUPDATETIME DATETIME,
  F_USERID         NVARCHAR(4000),
  F_PAYID          NVARCHAR(4000)
);

CREATE INDEX IF NOT EXISTS IX_VOPPAYPRO_KEYID ON T_VOPPAYPRO (F_KEYID);
