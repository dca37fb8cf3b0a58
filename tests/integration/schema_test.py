"""The embedded SQLite schema: applied as the server applies it, re-applied without losing rows,
every table and column of the shop database present with its kind, and the views and the two
table functions (served as views) answering their columns with the right values."""
import glob
import os
import sqlite3
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCHEMA_DIR = os.path.join(REPO, "schema", "sqlite")


def split_statements(script):
    """The server's statement split (src/store/schema.cpp): a statement ends at a line ending
    with ";", lines starting with "--" are dropped, and trigger bodies stay whole."""
    out, current, depth = [], [], 0
    for line in script.split("\n"):
        line = line.rstrip(" \r")
        if line.startswith("--"):
            continue
        upper = line.upper()
        if upper == "BEGIN" or upper.endswith(" BEGIN"):
            depth += 1
        if upper == "END;" and depth > 0:
            depth -= 1
        current.append(line)
        if depth == 0 and line.endswith(";"):
            out.append("\n".join(current) + "\n")
            current = []
    rest = "\n".join(current)
    if rest.strip():
        out.append(rest)
    return out


def schema_scripts():
    paths = sorted(glob.glob(os.path.join(SCHEMA_DIR, "[0-9]*.sql")))
    scripts = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            scripts.append((os.path.basename(path), f.read()))
    return scripts


def apply_schema(conn, scripts, from_version=None):
    """Applies the scripts the database has not seen yet, each in one immediate transaction
    that ends by setting PRAGMA user_version to the script's place in the list, as the server
    does. from_version overrides the stored version (0 re-applies every script)."""
    version = conn.execute("PRAGMA user_version").fetchone()[0] if from_version is None else from_version
    for i in range(version, len(scripts)):
        name, text = scripts[i]
        conn.execute("BEGIN IMMEDIATE")
        try:
            for stmt in split_statements(text):
                conn.execute(stmt)  # one statement each, or sqlite3 refuses it
            conn.execute("PRAGMA user_version = %d" % (i + 1))
            conn.execute("COMMIT")
        except Exception as e:
            conn.execute("ROLLBACK")
            raise AssertionError("%s: %s" % (name, e)) from e


def connect(path):
    conn = sqlite3.connect(path, isolation_level=None)
    conn.row_factory = sqlite3.Row
    return conn


def kind_of(declared):
    """The column kind a declared type gives in SQLite: t text, i integer, f float, d date-time."""
    d = declared.upper()
    if d in ("DATETIME", "DATE", "TIME"):
        return "d"
    if "INT" in d:
        return "i"
    if any(k in d for k in ("CHAR", "CLOB", "TEXT")):
        return "t"
    if any(k in d for k in ("REAL", "FLOA", "DOUB")):
        return "f"
    return "?" + declared


def parse_columns(text):
    return [tuple(item.split(":")) for item in text.split()]


# Tables of the shop database with their columns in order and their kinds (t text, i integer,
# f float, d date-time), as the table descriptions of the shop database list them.
TABLES = {
    "T_AREA": """
        F_ID:t F_NAME:t F_ORDERINDEX:i F_AVAILABLE:i""",
    "T_AUTOID": """
        F_ID:t F_TYPE:i F_VALUE:i F_FORMAT:t F_REMARK:t F_SHOPID:t""",
    "T_AutoWorkerQueueTime": """
        F_ID:t F_NAME:t F_TIME:d F_SHOPID:t F_IsClearAllRecord:i F_IsBySchedule:i
        F_IsCheckSchedule:i F_ZEROCLEARINGHEADSHIPIDS:t F_WORKERQUEUETYPE:t F_FILTEROVERTIME:i
        F_ISScheduleToDispose:i F_IsTomorrow:i F_LASTDATETIME:d""",
    "T_CAll": """
        F_AUTOID:i F_SHOWNAME:t F_TYPE:t F_SOUNDMSG:t F_SHOPID:t F_REMARK:t F_CALLBELLADRESS:t""",
    "T_CANLIST": """
        F_AUTOID:i F_CANADDRESS:t F_TYPE:i F_CHANNEL:i F_SHOPID:t F_CANID:i""",
    "T_CARDTYPE": """
        F_ID:t F_NAME:t F_PRICE:f F_CANCOSTMONEY:f F_REBATE:f F_GOODSREBATE:f F_SERVEREBATE:f
        F_GOODSREBATE1:f F_SERVEREBATE1:f F_SERVEREBATE2:f F_SERVEREBATE3:f F_DEDUCT:f
        F_REMARK:t F_CANCHANGEMONEY:i F_ISVIPPRICE:i F_STARTPERIODTIME:d F_ENDPERIODTIME:d
        F_CANGOODSTYPE:t F_SHOPID:t F_ISTIME:i F_STATE:i F_CREDITMONEY:f F_ISFIXED:i
        F_ISGENERAL:i F_INTEGRAL:f F_FIRSTLIMITMONEY:f F_INTEGRALTYPE:i F_LEASTMONEY:f
        F_ISLEASTMONEY:i F_CLIENTPREFIX:t F_ISVIPPRICEBYNOCASH:i F_IsCopyMoney:i
        F_STARTDATETIME:d F_ENDDATETIME:d F_ISROOMCOSTFREE:i F_IsSpecialCard:i
        F_ISCOPYMONEYWITHSCALE:i F_ISHUNDRED:i""",
    "T_CARDTYPEBYTIME": """
        F_AUTOID:i F_CARDTYPEID:t F_GOODSID:t F_PRICE:f F_AMOUNT:f F_REMARK:t F_TRANSMITGROUP:t""",
    "T_CHECKOUT": """
        F_ID:t F_DATETIME:d F_CONSUME:f F_EARNEST:f F_REBATE:f F_REBATEMONEY:f F_ODDMENT:f
        F_GATHERING:f F_CLIENTID:t F_REMARK:t F_TYPE:t F_USERID:t F_TICKET:f F_SHOPID:t
        F_EFFECT:t F_INTEGRAL:f F_TRANSMITGROUP:t F_INTRODUCERID:t F_INTRODUCERINTEGRAL:f
        F_OTHERINFO:t F_RECEIVEID:t F_CLIENTREBATE:f F_SUPPLEMENTMONEY:f F_CLIENTCANCOSTMONEY:f
        F_GATHERINGSUM:f F_ROOMID:t F_HANDBRANDID:t F_SUPPLEMENTAUTOID:t F_HANDWORKID:t
        F_ISSTROKECARD:i F_ISDATAUPLOAD:i F_ISPACKAGE:i F_ISCHECKED:i F_LASTDATE:d
        F_ExpenseCardID:t F_ExpenseCardCode:t F_PAYID:t""",
    "T_CHECKOUTPAYMENT": """
        F_ID:t F_CHECKOUTID:t F_TYPE:t F_GATHERING:f F_CLIENTID:t F_INTEGRAL:f F_INTRODUCERID:t
        F_INTRODUCERINTEGRAL:f F_CLIENTCANCOSTMONEY:f F_CLIENTFACTMONEY:f F_CLIENTPRESENTMONEY:f""",
    "T_CHECKOUTTYPE": """
        F_ID:t F_NAME:t F_OrderID:t F_IsStop:i F_IsSupplent:i F_IsCheckout:i F_IsNeedAuthorize:i
        F_ReckonInBussion:i F_CanModifyMoney:i""",
    "T_CLIENT": """
        F_ID:t F_NAME:t F_SEX:t F_TELEPHONE:t F_ADDRESS:t F_CANCOSTMONEY:f""",
    "T_CLIENTPRICE": """
        F_AUTOID:i F_GOODSID:t F_CARDTYPEID:t F_TIMEQUANTUMAUTOID:i F_VIPPRICE:f F_SHOPID:t
        F_REMARK:t""",
    "T_CONSUME": """
        F_ID:t F_RECEIVEID:t F_GOODSID:t F_PRICE:f F_AMOUNT:f F_ISPRESENT:i F_CANREBATE:i
        F_REBATE:f F_REMARK:t F_USERID:t F_COST:f F_STATE:t F_STARTDATETIME:d F_ENDDATETIME:d
        F_TRANSMITGROUP:t F_ISPROMOTION:i F_ISTOGO:i F_ISTIME:i F_TIMEMEMBERID:t F_OLDPRICE:f
        F_ISSTORAGE:i F_CLIENTREBATE:f F_CLIENTGOODSREBATE:f F_PROMOTIONREBATE:f
        F_CHECKOUTREBATE:f F_GATHERINGSUM:f F_OLDSUM:f F_RECEIVABLESUM:f F_WORKERDEDUCT:t
        F_ENTERDATETIME:d F_ISADDCLOCK:i F_TURNREMARK:t F_ISROOMCOST:i F_MINISTERID:t
        F_CLOCKINFO:t F_DELAY:i F_DELAYID:t F_MINISTERGOODSID:t F_ISPRIOR:i F_TICKETREBATE:f
        F_BACKCONSUMEID:t F_TICKETMONEY:f F_SATISFYCOMSUMEWORKERID:t F_NOTSTARTISFREEAMOUNT:i
        F_SEATNUMBER:t F_PACKETID:t F_PACKETPREFERENTIAL:f F_HEADSHIPLEVEL:i
        F_GOODSPLUSPARENTID:t F_ExpenseCardID:t F_ExpenseCardCode:t F_ROOMAREA:t
        F_ISONLINEDESTINE:i F_DESTINEPRICE:f F_DESTINEGOODSID:t F_INPUTROOMID:t
        F_SOURCERECEIVEID:t""",
    "T_CONSUMEWORKER": """
        F_ID:t F_CONSUMEID:t F_RECEIVEID:t F_HEADSHIPID:t F_WORKERID:t F_ISNAMED:i
        F_MONEYFACTOR:f F_DEDUCTFACTOR:f F_DEDUCTTYPE:t F_GOODSDEDUCTAUTOID:i F_DEDUCT:f
        F_MONEY:f F_ISADDCLOCK:i F_OUTDATETIME:d F_BACKDATETIME:d F_WALKTHROUGHINDEX:i
        F_ENTERDATETIME:d F_ISSTOPWALKTHROUGH:i F_DONTWORKER:t F_SelClock:i F_SOURCERECEIVEID:t
        F_ISLOCK:i F_LOCKTIME:d F_ISREWARD:i""",
    "T_CREDITINFO": """
        F_ID:t F_DATETIME:d F_USERINFOID:t F_PAYID:t F_CHECKOUTID:t F_MONEY:f F_STATE:t
        F_USERID:t F_REMARK:t F_REPAYMENTINFOID:t F_SHOPID:t""",
    "T_DELETE_WORKERQUEUESTATISTICS": """
        F_ID:t F_WORKERID:t F_HEADSHIPID:t F_DATETIME:d F_TYPE:t F_QUEUESTATE:i F_TURNTIME:i
        F_GOODSFULLTIME:i F_CONSUMEWORKERID:t F_SHOPID:t F_USERID:t F_REMARK:t F_GOODSID:t
        F_STARTTIMEBYPLAN:d F_STARTTIMEBYGOODS:d F_ENDDATETIME:d F_TYPE_REPORT:t""",
    "T_Depurate": """
        F_ID:t F_DATETIME:d F_ROOMID:t F_WORKERID:t F_STARTTIME:d F_ENDTIME:d F_SHOPID:t
        F_CHECKUPWORKERID:t F_CHECKUPTIME:d F_WORKERIDS:t F_RECEIVEIDS:t F_RECEIVEAMOUNT:i
        F_NAMEDAMOUNT:i F_NORMALAMOUNT:i F_ADDAMOUNT:i""",
    "T_DESTINE": """
        F_ID:t F_NAME:t F_TELEPHONE:t F_DATETIME:d F_COMEDATETIME:d F_REMARK:t F_USERID:t
        F_STATE:t F_SHOPID:t F_CLIENTID:t F_ROOMID:t F_STARTDATETIME:d F_ENDDATETIME:d
        F_RECEIVEID:t F_ISCHECKED:i F_SURETEL:t F_GOODSID:t F_AMOUNT:i F_SOURCE:i""",
    "T_DESTINEWORKER": """
        F_AUTOID:i F_ID:t F_DESTINEID:t F_WORKERID:t""",
    "T_DESTINE_REMARK": """
        F_ID:t F_DESTINEID:t F_DATETIME:d F_REMARK:t F_USERID:t""",
    "T_DISPOSE": """
        F_ID:t F_WORKID:t F_MONTH:d F_SHOPID:t F_LASTSCHEDULEID:t F_LASTDISPOSEOPTION:t
        F_TMPLASTDISPOSEOPTION:t F_USER:t F_REMARK:t F_1:t F_2:t F_3:t F_4:t F_5:t F_6:t F_7:t
        F_8:t F_9:t F_10:t F_11:t F_12:t F_13:t F_14:t F_15:t F_16:t F_17:t F_18:t F_19:t F_20:t
        F_21:t F_22:t F_23:t F_24:t F_25:t F_26:t F_27:t F_28:t F_29:t F_30:t F_31:t""",
    "T_FLOOR": """
        F_AUTOID:i F_NAME:t F_SHOPID:t F_IndependentVoice:i""",
    "T_GOODS": """
        F_ID:t F_NAME:t F_UNITID:t F_PRICE:f F_CANREBATE:i F_REMARK:t F_GOODSTYPEID:t F_COST:f
        F_COSTTYPE:t F_STARTTIMES:f F_STARTTIMESPRICE:f F_TIMES:f F_TIMESPRICE:f
        F_GOODSTYPE1ID:t F_SAFEAMOUNT:f F_NAMEABC:t F_VIPPRICE:f F_SHOPID:t F_ISINPUTDEDUCT:i
        F_TIMINGTYPE:i F_FALLTIME:i F_ISSMALL:i F_HEADSHIPFLAG:t F_HEADSHIPTRAIT:i F_POLYPHONE:t
        F_ISOVERTIME:i F_HUMANAMOUNT:i F_ISSHOW:i F_ISCLEANWATER:i F_ISEXTERNALSOUND:i
        F_ISHASTENCLOCK:i F_CASEHISTORYTYPE:t F_TIMEKEEPING:i F_AVAILABLE:i F_SHOWID:t
        F_CREATTIME:d F_MODIFYTIME:d F_MODIFYUSERID:t F_SMTTypeName:t F_IsPackage:i""",
    "T_GOODSDEDUCTDETAIL": """
        F_AUTOID:i F_HEADSHIPID:t F_MONEYFACTOR:f F_DEDUCT:f F_DEDUCTTYPE:t F_NAMEDEDUCT:f
        F_NAMEDEDUCTTYPE:t F_GOODSID:t F_ADDDEDUCT:f F_ADDDEDUCTTYPE:t F_SelDeduct:f
        F_SelDeductType:t""",
    "T_GOODSPLUS": """
        F_ID:t F_GOODSPLUSID:t F_GOODSID:t F_LEVELID:i F_SHOPID:t F_HEADSHIPID:t""",
    "T_GOODSTIME": """
        F_AUTOID:i F_STARPERIODTTIME:d F_ENDPERIODTIME:d F_STARTTIMES:f F_GOODSID:t
        F_STARTTIMESPRICE:f F_CLIENTSTARTTIMESPRICE:f F_TIMESPRICE:f""",
    "T_GOODSTYPE1": """
        F_ID:t F_NAME:t F_STATE:t F_ISSTORAGE:i F_INTEGRAL:t F_ISSALE:i F_ISPACKAGE:i
        F_ORDERINDEX:i F_AVAILABLE:i""",
    "T_GRATISTCONSUME": """
        F_ID:t F_RECEIVEID:t F_GOODSID:t F_PRICE:f F_AMOUNT:f F_REMARK:t F_MINISTERID:t
        F_STATE:t F_TEABILLID:t F_STARTDATETIME:d F_ENDDATETIME:d F_ROOMAREA:t""",
    "T_HANDBRAND": """
        F_ID:t F_STATE:t F_SHOPID:t F_CARDID:t F_SHOWID:t F_TYPE:t F_HANDBRANDTYPEID:t
        F_CABINETLOCKCARDID:t F_RFID:t F_ISHIDE:i F_BindExpenseCardID:t F_BindDateTime:d""",
    "T_HEADSHIP": """
        F_ID:t F_NAME:t F_ISQUEUE:i F_ATTENDANCE:i F_ISNAMEDPRIOR:i F_ISNAMEDSTOP:i
        F_ISOVERTIMESTOP:i F_TYPE:i F_ISCHANGEMODEL:i F_IsOverTimeForEarlyWork:i F_ORDERINDEX:i
        F_AVAILABLE:i""",
    "T_HEADSHIPMIXED": """
        F_AUTOID:i F_GOODSID:t F_SHOPID:t F_CASCADEHEADSHIP:t""",
    "T_HEADSHIPSCHEDULE": """
        F_ID:t F_SHOPID:t F_SCHEDULEID:t F_HEADSHIPID:t F_CONDITION:i F_PLUSTURN:i
        F_ACTIVETIME:t""",
    "T_LEAVE": """
        F_AUTOID:i F_WORKERID:t F_SHOPID:t F_BEGINTIME:d F_ENDTIME:d F_REASON:t F_REMARK:t
        F_ENDLEAVETIME:d F_USERID:t F_STATE:t F_DAYCOUNT:f F_ISLEAVE:i F_ISSTOP:i""",
    "T_ONLINEECoupon": """
        F_ID:t buyerPayAmount:t currentPrice:t discountAmount:t itemId:t itemName:t
        koubeiSubsidyAmount:t originalPrice:t receiptAmount:t requestId:t ticketCode:t
        ticketTransId:t useDate:t useShopId:t useShopName:t error_code:t error_describe:t
        datetime:d userId:t isDone:i""",
    "T_Promotion": """
        F_ID:t F_NAME:t F_STARTTIME:d F_ENDTIME:d F_GOODSREBATE:f F_SERVEREBATE:f
        F_GOODSREBATE1:f F_SERVEREBATE1:f F_SERVEREBATE2:f F_SERVEREBATE3:f F_CLIENTREBATE:f
        F_SHOPID:t F_REMARK:t F_STARTPERIODTIME:d F_ENDPERIODTIME:d F_VIPMODE:i F_REBATEMODE:i
        F_CARDTYPEID:t F_ISUSECLIENTREBATE:i F_ISUSEGOODSREBATE:i F_ISUSESERVEREBATE:i
        F_ISUSEGOODSREBATE1:i F_ISUSESERVEREBATE1:i F_ISUSESERVEREBATE2:i F_ISUSESERVEREBATE3:i
        F_ISMONDAYTOUSE:i F_ISTUESDAYTOUSE:i F_ISWEDNESDAYTOUSE:i F_ISTHURSDAYTOUSE:i
        F_ISFRIDAYTOUSE:i F_ISSATURDAYTOUSE:i F_ISSUNDAYTOUSE:i""",
    "T_PROPAYMENTLIST": """
        F_ID:t F_PAYID:t F_TYPE:i F_CLIENTID:t F_TICKETTYPE:i F_MONEY:f F_RECEIVEID:t
        F_CONSUMEID:t F_REBATE:f F_ONLINECLIENTID:t F_ISREADCARD:i F_OPENID:t F_ISTIME:i
        F_DATETIME:d F_SHOPID:t F_TIMEGOODSID:t F_TIMEGOODSCOUNT:f F_REMARK:t F_ONLINEPAYID:t
        F_NAME:t F_TICKETID:t F_ONLINEPAYTYPE:i F_KEYID:t F_VALUE:f F_TICKETCONSUMETYPE:i
        F_CLIENTCANCOSTMONEY:f F_CLIENTACTUALREBATE:f F_TICKETTYPEID:t F_PRIORCHECKOUTID:t
        F_USERNAME:t F_AVAILABLE:i F_EXTENDINFO:t F_MONEYLOGID:t F_CANCELMONEYLOGID:t
        F_TicketOperationType:i F_DiscountOperationType:i F_TICKETSNID:t F_CARDTYPEID:t
        F_REBATEMONEY:f F_CLIENTFACTMONEY:f F_CLIENTPRESENTMONEY:f F_VOPPAYORDERID:t""",
    "T_RECEIVE": """
        F_ID:t F_DATETIME:d F_DESTINEID:t F_EARNEST:f F_REMARK:t F_USERID:t F_CHECKOUTID:t
        F_SHOPID:t F_HANDBRANDID:t F_ROOMID:t F_AMOUNT:i F_TRANSMITGROUP:t F_JOINID:t
        F_DELIVERYDATE:d F_CLIENTID:t F_PASSWORD:t F_MALEAMOUNT:i F_UPDATETIME:d
        F_PRIORCHECKOUTID:t F_ISSTROKECARD:i F_ISSTOPAUTOTEA:i F_MEMORANDUM:t F_CashType:i
        F_SINGELHANDID:t F_ContinuousId:t F_IsContinuous:i F_IsChangedTheOrder:i
        F_RecieveLockingState:i F_RecieveLockingTime:d F_Ministerid:t F_ExpenseCardID:t
        F_ExpenseCardCode:t F_PersonAmount:i F_VOPUSERID:t F_OPENRECEIVETYPE:t F_VOPUSERNAME:t
        F_PAYID:t F_ORIGINALROOMID:t F_VERSION:i""",
    "T_ROOM": """
        F_ID:t F_ROOMTYPEID:t F_STATE:t F_AMOUNT:i F_CHECKINAMOUNT:i F_REMARK:t F_SHOPID:t
        F_FLOORAUTOID:i F_SHOWID:t F_ISCHARGE:i F_GOODSID:t F_ISTAKE:i F_WORKERID:t
        F_DESTINEDATETIME:d F_HOMOPHONY:t F_ISLEAST:i F_LEAST:t F_ISAUDIOMUTING:i
        F_ISAUTOTEAREMIND:i F_CLEANGOODSID:t F_STATEPLUS:t F_ISCHECKOUTALL:i F_BangWeiRoomCode:t
        F_ROOMAREANAME:t F_ISDIRTY:i F_LASTDIRTYTIME:d F_CHECKOUTDATETIME:d F_ISSEAT:i""",
    "T_ROOMFORSHOW": """
        F_ID:t F_VALUE:t F_LASTMODIFYTIME:d F_REMARK:t""",
    "T_ROOMTYPE": """
        F_ID:t F_NAME:t F_ORDERINDEX:t F_AVAILABLE:i F_SHOPID:t""",
    "T_SCHEDULE": """
        F_ID:t F_NAME:t F_TIME:d F_TYPE:t F_REMARK:t F_TIMEOFF:d F_DRAWFLAG:i F_SHOPID:t
        F_DISTANCEMINUTE:i F_OUTTIME:d F_OUTTIMEOFF:d F_OUTDISTANCEMINUTE:i
        F_WORKERQUEUESHEDULEID:t F_SCHEDULETIMEAUTOID:i F_QUEUEINDEX:i""",
    "T_SMARTLIST": """
        F_ID:t F_ADDRESS:t F_COMID:i F_ROOMID:t F_TYPE:i F_SHOPID:t F_REMARK:t F_STATE:i F_IP:t
        F_SMARTTYPE:t F_CANLISTID:i F_ROOMTYPEID:t""",
    "T_SOUND": """
        F_AUTOID:i F_NAME:t F_SOUNDNAME:t F_SHOPID:t F_COMPUTERNAME:t""",
    "T_SOUNDSETUP": """
        F_AUTOID:i F_TYPE:t F_SOUNDS:t F_SHOPID:t F_TIME:i F_PALYTYPE:i F_REMARK:t""",
    "T_SOURCE": """
        F_ID:t F_NAME:t F_ORDERINDEX:i F_AVAILABLE:i""",
    "T_SYSTEM": """
        F_ID:t F_VALUE:t F_REMARK:t F_TYPE:t F_VERSION:t F_ADDDATE:d""",
    "T_TEABILL": """
        F_ID:t F_RECEIVEID:t F_STARTDATETIME:d F_ENDDATETIME:d F_WORKERID:t F_REMARK:t""",
    "T_TEMPACCREDIT": """
        F_ID:t F_DATETIME:d F_SHOPID:t F_USERID:t F_USERNAME:t F_POPEDOMNAME:t F_FORM:t
        F_SUMMARY:t F_REMARK:t F_ACCREDITTYPE:t F_WORKERID:t""",
    "T_TEMP_SUPPLEMENT": """
        F_ID:t F_AUTOID:t F_CLIENTID:t F_DATETIME:d F_STARTDATETIME:d F_ENDDATETIME:d F_MONEY:f
        F_CANCOSTMONEY:f F_REMARK:t F_USERID:t F_SHOPID:t F_WORKERID:t F_CARDTYPEID:t F_DEDUCT:f
        F_TRANSMITGROUP:t F_TYPE:t F_CLIENTCANCOSTMONEY:f F_SUPPLEMENTTYPE:t F_WORKERDEDUCT:t
        F_FACTMONEY:f F_NOTCANCOSTMONEY:f F_CREDITMONEY:f F_CARDMONEY:f F_CARDCANCOSTMONEY:f
        F_UNSUPPLEMENTID:i F_INTEGRAL:f F_TRADENO:t F_UNSUPPLEMENTIID:t F_PRESENTMONEY:f
        F_PresentCardID:t""",
    "T_TEMP_SUPPLEMENTPAYMENT": """
        F_ID:t F_TYPE:t F_MONEY:f F_SUPPLEMENTID:t F_VOPPAYORDERID:t F_AVAILABLE:i""",
    "T_TEMP_SUPPLEMENTTICKET": """
        F_ID:t F_SUPPLEMENTID:t F_TICKETTYPEID:t F_TICKETAMOUNT:i F_EffectiveDays:i
        F_PresentCardID:t F_PresentAMOUNT:i""",
    "T_TEMP_SUPPLEMENTWORKER": """
        F_WORKERID:t F_DEDUCTFACTOR:f F_DEDUCT:f F_MONEYFACTOR:f F_SUPPLEMENTID:t F_ID:t""",
    "T_TICKET": """
        F_ID:t F_MONEY:f F_STARTDATE:d F_ENDDATE:d F_STATE:i F_TYPE:t F_SENDUSER:t F_SENDDATE:d
        F_SENDSHOPID:t F_CHECKOUTID:t F_CHECKOUTSHOPID:t F_CHECKOUTTIME:d F_CHECKOUTUSER:t
        F_CLIENTID:t F_PHONE:t F_NAME:t F_REMARK:t F_SNID:t F_SHOPID:t F_CONSUMEID:t
        F_OLDMONEY:f F_RECEIVEID:t F_OpenID:t F_GivingCount:i F_ClientPromotionID:t
        F_PackageTicketIssuingID:t F_IsECoupon:i F_BUYERPAYMONEY:f F_ECOUPONNAME:t
        F_ECOUPONITEMNAME:t F_BUSINESSNAME:t""",
    "T_TICKETTYPE": """
        F_ID:t F_NAME:t F_ISCHECKSHOPID:i F_MONEY:f F_COSTTYPE:i F_FACTORTYPE:i F_CONSUMETYPE:i
        F_ISMONEYCANREBATE:i F_MONEYREBATETYPE:i F_ISGIFTVOUCHER:i F_GivingCount:i F_ShopID:t
        F_IsStop:i F_Remark:t""",
    "T_TS_CARDCATEGORY": """
        F_ID:t F_CATEGORYNAME:t F_INDEX:i F_REMARK:t F_SHOPID:t F_ADDDATETIME:d F_CARDENABLE:t""",
    "T_TS_CARDDETAIL": """
        F_ID:t F_CATEGORYID:t F_NAME:t F_POSITION:i F_SHOPID:t F_REMARK:t F_CODE:i""",
    "T_TS_GOODSCATEGORY": """
        F_ID:t F_TYPEID:t F_CATEGORYNAME:t F_INDEX:i F_SHOPID:t F_REMARK:t F_ADDDATETIME:d""",
    "T_TS_GOODSDETAIL": """
        F_ID:t F_CATEGORYID:t F_GOODSID:t F_GOODSNAME:t F_INDEX:i F_SHOPID:t F_REMARK:t
        F_ADDDATETIME:d""",
    "T_UPDATELOG": """
        F_TABLENAME:t F_KEYID:t F_OPERATION:t F_DATETIME:d F_USERNAME:t F_TRANSMITGROUP:t
        F_SHOPID:t F_REMARK:t F_RECEIVEID:t F_CHECKOUTID:t F_HANDBRANDID:t F_CONSUMEID:t
        F_CONSUMEWORKERID:t F_ROOMID:t F_WORKERID:t F_IsUpload:i F_PLATFORMTYPE:t F_OLDROOMID:t
        F_OLDRECEIVEID:t""",
    "T_USER": """
        F_USERNAME:t F_PASSWORD:t F_POPEDOMVALUE:t F_USEFULSTATE:i F_CHECKOUTREBATEMAX:f
        F_ROLENAME:t F_SHOPID:t""",
    "T_VIRTUALSTATISTICS": """
        F_ID:t F_WORKERID:t F_HEADSHIPID:t F_DATETIME:d F_TYPE:t F_TURNTIME:i
        F_CONSUMEWORKERID:t F_SHOPID:t F_USERID:t F_REMARK:t F_GOODSID:t""",
    "T_WORKER": """
        F_ARCHIVESID:t F_ID:t F_NAME:t F_SEX:t F_BORNDATE:d F_TELEPHONE:t F_HEADSHIPID:t
        F_IDCARD:t F_JOINDATE:d F_STATE:t F_DIMISSIONDATE:d F_ADDRESS:t F_REMARK:t F_SHOPID:t
        F_DEDUCTQUOTIETY:f F_INDEX:i F_WORKSTATE:t F_INDEXTYPE:i F_TRANSMITGROUP:t
        F_STARTDATETIME:d F_SALARY:t F_PHOTOPATH:t F_NAMEDEDUCTQUOTIETY:f F_PASSWORD:t
        F_LUNARYBORNDATE:d F_ISDEDUCTENABLE:i F_TRUENAME:t F_STRONGSUIT:t F_NATION:t F_STATURE:i
        F_DIPLOMA:t F_HEALTH:t F_STARTWORKINGDATE:d F_FAMILY:t F_EXPERIENCE:t F_ISARCHIVES:i
        F_ISCONTRACT:i F_DEDUCTQUOTIETYTYPE:t F_NAMEDEDUCTQUOTIETYTYPE:t F_CARDID:t
        F_POPEDOMVALUE:t F_HEADSHIPFLAG:t F_CARDTYPE:i F_ATTID:i F_HEADSHIPTRAIT:i
        F_ISRECOMMEND:i F_WORKERROOMID:t F_DISPOSEOPTIONID:t F_ZODIAC:t F_ISMARRY:i F_QQ:t
        F_PETNAME:t F_DOCUMENT:t F_TEAMID:t F_OPENID:t""",
    "T_WORKERQUEUE": """
        F_ID:t F_WORKERID:t F_HEADSHIPID:t F_CURRENTINDEX:i F_ORIGINALINDEX:i F_TRUNTIMES:i
        F_WORKERSTATE:i F_QUEUESTATE:i F_SHOPID:t F_ISOVERTIME:i F_SCHEDULEID:t F_LASTTURNTIME:i
        F_STARTTIME:d F_ENDTIME:d F_OUTTIME:d F_OUTOFFTIME:d F_ISOUT:i F_LASTINDEX:i
        F_NEXTINDEX:i F_LASTDATETIME:d F_ISWORK:i F_ASSISTANT:i F_ENDDATETIME:d F_ISTHEWATCH:i
        F_BEFORESPELLINDEX:i F_LASTSTARTTIMEBYGOODS:d F_ISAPPLYOVERTIME:i F_ISBREAKTIME:i""",
    "T_WORKERQUEUECHANGEFILE": """
        F_ID:t F_DATETIME:d F_SHOPID:t F_REMARK:t F_ENDFILE:t F_STARTFILE:t F_TYPE:i""",
    "T_WORKERQUEUELOG": """
        F_DATETIME:d F_OPERATION:t F_USERNAME:t F_SHOPID:t F_REMARK:t F_WORKERID:t F_CAUSATION:t""",
    "T_WORKERQUEUEPARAMETER": """
        F_ID:t F_VALUE:t F_SHOPID:t F_REMARK:t F_ISHIDE:t F_TYPE:t F_KEY:t F_VERSION:t
        F_ADDDATE:d""",
    "T_WORKERQUEUESTATISTICS": """
        F_ID:t F_WORKERID:t F_HEADSHIPID:t F_DATETIME:d F_TYPE:t F_QUEUESTATE:i F_TURNTIME:i
        F_GOODSFULLTIME:i F_CONSUMEWORKERID:t F_SHOPID:t F_USERID:t F_REMARK:t F_GOODSID:t
        F_STARTTIMEBYPLAN:d F_STARTTIMEBYGOODS:d F_ENDDATETIME:d F_TYPE_REPORT:t""",
    "T_WORKERQUEUESTATISTICS_H": """
        F_ID:t F_WORKERID:t F_HEADSHIPID:t F_DATETIME:d F_TYPE:t F_QUEUESTATE:i F_TURNTIME:i
        F_GOODSFULLTIME:i F_CONSUMEWORKERID:t F_SHOPID:t F_USERID:t F_REMARK:t F_GOODSID:t
        F_STARTTIMEBYPLAN:d F_STARTTIMEBYGOODS:d F_ENDDATETIME:d F_TYPE_REPORT:t""",
    "T_WORKERSKILL": """
        F_ID:t F_WorkerID:t F_HeadShipID:t F_unGoodsID:t F_SHOPID:t F_Remark:t""",
    # Tables only named where they are used: the columns are those used.
    "T_VOPPAYPRO": """
        F_ID:t F_TYPE:i F_DATETIME:d F_PAYCOMPANY:t F_MONEY:f F_PAYTIME:d F_STATE:t F_KEYID:t
        F_PAYTYPE:t F_REFUNDDATETIME:d F_REFUNDID:t F_REFUNDMONEY:f F_REFUNDREMARK:t F_REMARK:t
        F_SHOPID:t F_ORDERID:t F_LASTUPDATETIME:d F_USERID:t F_PAYID:t""",
    "T_WORKERROOM": "F_ID:t F_NAME:t",
    "T_SHOPGOODS": "F_GOODSID:t F_SHOPID:t",
    "T_SMARTLOG": """
        F_ID:t F_DATETIME:d F_SHOPID:t F_WORKERSHOWID:t F_ROOMSHOWID:t F_HANDBRANDSHOWID:t
        F_TYPE:t F_REMARK:t F_RECEIVEID:t F_CHECKOUTID:t F_CONSUMEID:t F_CONSUMEWORKERID:t""",
    "T_REMINDBILL": "F_UPDATETIME:d F_ROOMID:t F_TYPE:i F_STATE:i F_SHOPID:t",
    "T_TIMEQUANTUM": "F_AUTOID:i F_STARTTIME:d F_ENDTIME:d",
}
# Of these the schema may add columns (F_SHOPID on a shop table); all others are exact.
USED_COLUMNS_ONLY = {"T_WORKERROOM", "T_SHOPGOODS", "T_SMARTLOG", "T_REMINDBILL", "T_TIMEQUANTUM"}

# Views and the columns the server reads from them (exact names: the report reads lower case).
VIEWS = {
    "V_WORKERQUEUESTATISTICS": "F_WORKERID F_HEADSHIPID F_DATETIME F_TYPE F_QUEUESTATE F_TURNTIME "
                               "F_CONSUMEWORKERID F_GOODSID F_SHOPID",
    "V_WORKERQUEUEDETAIL": "f_id F_SHOWWORKERID F_HEADSHIPNAME f_checkoutid f_checkoutdatetime "
                           "f_receivedatetime f_receiveid f_goodsID f_goodsname f_starttimes "
                           "f_startdatetime f_enddatetime f_roomid f_outdatetime f_handbrandid "
                           "f_amount f_ministerid f_backdatetime F_DELAY",
    "V_ATTENDANCE": "F_ID F_WORKERID F_SHOWWORKERID F_WORKERNAME F_DATETIME F_ONTIME F_REMARK F_SHOPID "
                    "F_ISONDUTY F_SCHEDULEID F_SCHEDULENAME F_SCHEDULETIME F_SCHEDULETYPE "
                    "F_TRANSMITGROUP F_STATE F_SCHEDULETIMEOFF F_ISHANDCRAFT",
    "V_CONSUMENOTCHECKOUT": "F_ROOMID F_SHOPID F_HEADSHIPID F_HEADSHIPTYPE F_STARTTIMES F_DATETIME "
                            "F_ISNAMED F_SHOWWORKERID F_STARTDATETIME F_ENDDATETIME "
                            "F_WORKERENTERDATETIME F_ENTERDATETIME F_GOODSID F_DELAY F_AMOUNT",
    "V_CONSUMEWORKERCHECKOUT": "F_ROOMID F_WORKERID F_SHOWWORKERID F_CHECKOUTID F_DATETIME F_SHOPID",
    "V_GRATISTCONSUME": "F_ID F_GOODSID F_RECEIVEID F_GOODSNAME F_GOODSTYPE1NAME F_PRICE "
                        "F_STARTDATETIME F_GRATISTCONSUMEENDDATETIME F_AMOUNT F_ENTERDATETIME",
    "V_NAMEDAWAKE": "F_DATETIME F_SHOWID F_MSG F_ID F_ENDDATETIME F_SHOPID",
    "V_ROOMCALL": "F_DATETIME F_SHOWID F_TYPE F_ROOMID F_OFFDATETIME F_SHOPID",
    "GETREMAINSECONDFORWORKER": "F_WORKERID F_SHOPID F_TOTALSECOND F_PLANENDSECOND",
    "GETROOMSTATEANDCOSTTIME": "F_ID F_SHOPID F_FIRSTRECEIVESECOND",
}

# The table functions as a caller on SQLite reads them (the forms schema/sqlite/README.md gives):
# now is bound as the shop's wall-clock time, then the shop id.
REMAIN_SECONDS_SQL = """
SELECT F_WORKERID,
       COALESCE(MAX(0, F_PLANENDSECOND - CAST(strftime('%s', ?) AS INTEGER)), F_TOTALSECOND)
         AS F_REMAINSECOND
FROM GETREMAINSECONDFORWORKER WHERE F_SHOPID = ?"""

ROOM_STATE_SQL = """
SELECT s.F_ID, s.F_ROOMTYPEID, s.F_STATE, s.F_AMOUNT, s.F_CHECKINAMOUNT, s.F_REMARK, s.F_SHOPID,
       s.F_FLOORAUTOID, s.F_SHOWID, s.F_ISCHARGE, s.F_GOODSID, s.F_ISTAKE, s.F_WORKERID,
       s.F_DESTINEDATETIME, s.F_HOMOPHONY, s.F_ISLEAST, s.F_LEAST, s.F_NODOAMOUNT, s.F_CHECKIN,
       s.F_OVERAMOUNT,
       COALESCE((CAST(strftime('%s', ?) AS INTEGER) - s.F_FIRSTRECEIVESECOND) / 60, 0) AS F_COSTTIME,
       s.F_TOTALVACANCY, s.F_FEMALEVACANCY, s.F_MALEVACANCY, s.F_ISAUDIOMUTING, s.F_STATEPLUS,
       s.F_ISCHECKOUTALL, s.F_ISPRIORCHECKOUT, s.F_ISREMINDSTOP, s.F_ENDDATETIME, s.F_ISDIRTY,
       s.F_CHECKOUTDATETIME, s.F_LASTDIRTYTIME, s.F_ROOMAREANAME AS F_RoomAreaName,
       t.F_NAME AS F_RoomTypeName
FROM GETROOMSTATEANDCOSTTIME s
LEFT JOIN T_ROOMTYPE t ON t.F_ID = s.F_ROOMTYPEID
WHERE s.F_SHOPID = ?
ORDER BY s.F_SHOWID"""

ROOM_STATE_COLUMNS = (
    "F_ID F_ROOMTYPEID F_STATE F_AMOUNT F_CHECKINAMOUNT F_REMARK F_SHOPID F_FLOORAUTOID F_SHOWID "
    "F_ISCHARGE F_GOODSID F_ISTAKE F_WORKERID F_DESTINEDATETIME F_HOMOPHONY F_ISLEAST F_LEAST "
    "F_NODOAMOUNT F_CHECKIN F_OVERAMOUNT F_COSTTIME F_TOTALVACANCY F_FEMALEVACANCY F_MALEVACANCY "
    "F_ISAUDIOMUTING F_STATEPLUS F_ISCHECKOUTALL F_ISPRIORCHECKOUT F_ISREMINDSTOP F_ENDDATETIME "
    "F_ISDIRTY F_CHECKOUTDATETIME F_LASTDIRTYTIME F_RoomAreaName F_RoomTypeName").split()

NOW = "2024-05-01 12:00:00"
SHOP = "0101"


def insert(conn, table, rows):
    """Inserts rows given as (column names, [value tuples])."""
    columns, values = rows
    sql = "INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(columns), ", ".join("?" * len(columns)))
    conn.executemany(sql, values)


def seed_shop(conn):
    """Shop 0101 at 12:00: room 101 with two open bills (a started service, one not started with a
    male and an any placeholder, one past its end, one ended, plus items that are no services),
    room 102 checked out, room 104 with a bill of tea only, and a room of shop 0202."""
    insert(conn, "T_GOODSTYPE1", ("F_ID F_NAME".split(), [("C1", "服务"), ("TEA", "茶水")]))
    insert(conn, "T_GOODS", ("F_ID F_NAME F_STARTTIMES F_GOODSTYPE1ID F_PRICE F_SHOPID".split(), [
        ("G1", "足疗", 60, "C1", 128, SHOP),
        ("G2", "推拿", 90, "C1", 198, SHOP),
        ("G3", "茶", 0, "TEA", 0, SHOP),
        ("G4", "等位", 30, "C1", 0, SHOP),     # the shop's default queue goods
        ("G5", "茶艺", 20, "TEA", 38, SHOP),   # timed, but of the tea category
    ]))
    insert(conn, "T_WORKERQUEUEPARAMETER", ("F_KEY F_ID F_VALUE F_SHOPID".split(), [
        ("K1", "DefaultQueueGoodsID", "G9,G4", SHOP),
        ("K2", "defaultteatype", "TEA", SHOP),
        ("K3", "DefaultTeaType", "C1", "0202"),
    ]))
    insert(conn, "T_HEADSHIP", ("F_ID F_NAME F_TYPE".split(), [("H1", "足疗师", 0)]))
    insert(conn, "T_WORKER", ("F_ARCHIVESID F_ID F_NAME F_STATE F_SHOPID".split(), [
        ("A1", "12", "小王", "正常", SHOP), ("A2", "2", "小李", "正常", SHOP)]))
    insert(conn, "T_SCHEDULE", ("F_ID F_NAME F_TIME F_TIMEOFF F_TYPE F_SHOPID".split(), [
        ("S1", "早班", "1900-01-01 09:00:00", "1900-01-01 18:00:00", "白班", SHOP)]))
    insert(conn, "T_ROOMTYPE", ("F_ID F_NAME F_SHOPID".split(), [("RT1", "大包", SHOP)]))
    insert(conn, "T_ROOM", ("F_ID F_SHOWID F_STATE F_AMOUNT F_SHOPID F_ROOMTYPEID F_ROOMAREANAME "
                            "F_FLOORAUTOID F_ISTAKE F_REMARK".split(), [
        ("R1", "101", "空闲", 2, SHOP, "RT1", "一楼", 2 ** 40, 0, "靠窗"),
        ("R2", "102", "已结账", 4, SHOP, "RT1", "一楼", None, 0, None),
        ("R4", "104", "空闲", 1, SHOP, None, "二楼", None, 0, None),
        ("R3", "101", "空闲", 2, "0202", None, None, None, 0, None),
    ]))
    insert(conn, "T_CHECKOUT", ("F_ID F_DATETIME F_SHOPID".split(), [("CO1", "2024-05-01 09:30:00", SHOP)]))
    insert(conn, "T_RECEIVE", ("F_ID F_ROOMID F_DATETIME F_AMOUNT F_SHOPID F_CHECKOUTID "
                               "F_PRIORCHECKOUTID F_HANDBRANDID F_Ministerid".split(), [
        ("B1", "R1", "2024-05-01 10:30:00", 0, SHOP, None, None, "HB1", "A2"),
        ("B2", "R1", "2024-05-01 11:00:00", 2, SHOP, None, "P1", None, None),
        ("B3", "R2", "2024-05-01 08:00:00", 1, SHOP, "CO1", None, None, None),
        ("B4", "R4", "2024-05-01 11:59:30", 1, SHOP, None, None, None, None),
        ("B5", "R3", "2024-05-01 09:00:00", 1, "0202", None, None, None, None),
    ]))
    insert(conn, "T_CONSUME", ("F_ID F_RECEIVEID F_GOODSID F_AMOUNT F_STARTDATETIME F_ENDDATETIME "
                               "F_DELAY F_ENTERDATETIME".split(), [
        ("C1", "B1", "G1", 1, "2024-05-01 11:30:00", None, 10, "2024-05-01 11:25:00"),
        ("C2", "B1", "G2", 1, None, None, 5, "2024-05-01 11:40:00"),
        ("C3", "B2", "G1", 1, "2024-05-01 10:00:00", None, 0, None),
        ("C4", "B2", "G1", 1, "2024-05-01 10:05:00", "2024-05-01 11:05:00", 0, None),
        ("C5", "B2", "G4", 1, None, None, 0, None),
        ("C6", "B2", "G5", 1, None, None, 0, None),
        ("C7", "B2", "G1", 0, None, None, 0, None),   # returned
        ("C8", "B1", "G3", 2, None, None, 0, None),
        ("C9", "B4", "G3", 1, None, None, 0, None),
        ("C10", "B3", "G1", 1, "2024-05-01 08:10:00", None, 0, None),
        ("C11", "B5", "G1", 1, "2024-05-01 11:50:00", None, 0, None),
    ]))
    insert(conn, "T_CONSUMEWORKER", ("F_ID F_CONSUMEID F_RECEIVEID F_WORKERID F_HEADSHIPID F_ISNAMED "
                                     "F_ENTERDATETIME".split(), [
        ("CW1", "C1", "B1", "A1", "H1", 1, "2024-05-01 11:26:00"),
        ("CW2", "C2", "B1", "A2", "H1", 0, None),
        ("CW3", "C2", "B1", "男", "H1", 0, None),
        ("CW4", "C2", "B1", "随意", "H1", 0, None),
        ("CW5", "C3", "B2", "A1", "H1", 0, None),
        ("CW6", "C4", "B2", "A2", "H1", 0, None),
        ("CW7", "C4", "B2", "女", "H1", 0, None),
        ("CW8", "C5", "B2", "女", "H1", 0, None),
        ("CW9", "C10", "B3", "A2", "H1", 0, None),
        ("CW10", "C11", "B5", "A1", "H1", 0, None),
    ]))
    insert(conn, "T_GRATISTCONSUME", ("F_ID F_RECEIVEID F_GOODSID F_PRICE F_AMOUNT F_STARTDATETIME".split(),
                                      [("GC1", "B1", "G3", 0, 1, "2024-05-01 11:00:00")]))
    stats = ("F_ID F_WORKERID F_HEADSHIPID F_DATETIME F_TYPE F_QUEUESTATE F_TURNTIME "
             "F_CONSUMEWORKERID F_GOODSID F_SHOPID".split())
    insert(conn, "T_WORKERQUEUESTATISTICS", (stats, [
        ("S-1", "A1", "H1", "2024-05-01 11:26:00", "正常", 3, 1, "CW1", "G1", SHOP)]))
    insert(conn, "T_WORKERQUEUESTATISTICS_H", (stats, [
        ("S-0", "A1", "H1", "2024-04-30 20:00:00", "清零", 0, 5, None, None, SHOP)]))
    insert(conn, "T_ATTENDANCE", ("F_ID F_WORKERID F_DATETIME F_SHOPID F_ISONDUTY F_SCHEDULEID".split(),
                                  [("AT1", "A1", "2024-05-01 08:55:00", SHOP, 1, "S1")]))
    insert(conn, "T_NAMEDAWAKE", ("F_ROOMID F_DATETIME F_MSG F_SHOPID".split(),
                                  [("R1", "2024-05-01 11:55:00", "12号加钟", SHOP)]))
    insert(conn, "T_ROOMCALL", ("F_ID F_ROOMID F_DATETIME F_TYPE F_SHOPID".split(),
                                [("RC1", "R4", "2024-05-01 11:58:00", "呼叫服务", SHOP)]))


def fresh_database(add_cleanup, scripts=None):
    """A database file in a temporary directory with the schema applied; add_cleanup removes it."""
    tmp = tempfile.TemporaryDirectory()
    add_cleanup(tmp.cleanup)
    conn = connect(os.path.join(tmp.name, "shop.db"))
    add_cleanup(conn.close)
    apply_schema(conn, schema_scripts() if scripts is None else scripts)
    return conn


def table_counts(conn):
    names = [r[0] for r in conn.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    return {n: conn.execute('SELECT COUNT(*) FROM "%s"' % n).fetchone()[0] for n in names}


class Application(unittest.TestCase):
    """The scripts applied as the server applies them, again over an existing file, and as an
    upgrade of a database made by an earlier release."""

    def test_scripts_are_numbered_and_set_the_version(self):
        scripts = schema_scripts()
        prefixes = [name.split("_")[0] for name, _ in scripts]
        self.assertEqual(len(prefixes), len(set(prefixes)), "two scripts share a number")
        self.assertTrue(all(p.isdigit() and len(p) == 3 for p in prefixes), prefixes)
        conn = fresh_database(self.addCleanup)
        self.assertEqual(conn.execute("PRAGMA user_version").fetchone()[0], len(scripts))

    def test_reapplying_every_script_keeps_the_rows(self):
        conn = fresh_database(self.addCleanup)
        seed_shop(conn)
        before = table_counts(conn)
        apply_schema(conn, schema_scripts(), from_version=0)
        self.assertEqual(table_counts(conn), before)
        self.assertEqual(conn.execute("PRAGMA user_version").fetchone()[0], len(schema_scripts()))
        rows = conn.execute(REMAIN_SECONDS_SQL, (NOW, SHOP)).fetchall()
        self.assertEqual(len(rows), 6)

    def test_upgrade_adds_objects_and_keeps_rows(self):
        scripts = schema_scripts()
        for done in range(1, len(scripts)):
            with self.subTest(scripts_of_the_older_release=done):
                conn = fresh_database(self.addCleanup, scripts[:done])
                conn.execute("INSERT INTO T_SYSTEM (F_ID, F_VALUE) VALUES ('TenantID', '1001')")
                apply_schema(conn, scripts)
                self.assertEqual(conn.execute("PRAGMA user_version").fetchone()[0], len(scripts))
                self.assertEqual(conn.execute("SELECT F_VALUE FROM T_SYSTEM").fetchall()[0][0], "1001")
                objects = {r[0] for r in conn.execute("SELECT name FROM sqlite_master")}
                self.assertTrue({"T_RECEIVE", "GETROOMSTATEANDCOSTTIME"} <= objects)

    def test_demo_shop_loads(self):
        conn = fresh_database(self.addCleanup)
        with open(os.path.join(SCHEMA_DIR, "demo.sql"), encoding="utf-8") as f:
            conn.executescript(f.read())
        counts = table_counts(conn)
        self.assertGreater(counts["T_WORKER"], 0)
        self.assertEqual(counts["T_WORKER"], counts["T_WORKERQUEUE"])
        self.assertGreater(counts["T_ROOM"], 0)

    def test_split_keeps_trigger_bodies_whole(self):
        script = ("-- a comment;\nCREATE TABLE A (X INT);\nCREATE TRIGGER T AFTER INSERT ON A\n"
                  "BEGIN\nUPDATE A SET X = 1;\nUPDATE A SET X = 2;\nEND;\nSELECT 1;\n")
        self.assertEqual(split_statements(script), [
            "CREATE TABLE A (X INT);\n",
            "CREATE TRIGGER T AFTER INSERT ON A\nBEGIN\nUPDATE A SET X = 1;\nUPDATE A SET X = 2;\nEND;\n",
            "SELECT 1;\n"])


class TablesAndColumns(unittest.TestCase):
    """Every table and column of the shop database by its exact name, in order, with its kind."""

    @classmethod
    def setUpClass(cls):
        cls.conn = fresh_database(cls.addClassCleanup)

    def columns(self, table):
        return [(r["name"], kind_of(r["type"])) for r in self.conn.execute('PRAGMA table_info("%s")' % table)]

    def test_every_table_and_column_with_its_kind(self):
        names = {r[0] for r in self.conn.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        for table, text in TABLES.items():
            with self.subTest(table=table):
                self.assertIn(table, names)  # exact case, as sqlite_master keeps it
                expected, actual = parse_columns(text), self.columns(table)
                if table in USED_COLUMNS_ONLY:
                    self.assertEqual([c for c in actual if c[0] in dict(expected)], expected)
                else:
                    self.assertEqual(actual, expected)

    def test_archives_copy_their_tables_in_order(self):
        for archive, table, extra in (
                ("T_DELETE_RECEIVE", "T_RECEIVE", ["F_DELETE_USERID", "F_DELETE_DATETIME"]),
                ("T_DELETE_CONSUME", "T_CONSUME", []),
                ("T_DELETE_CONSUMEWORKER", "T_CONSUMEWORKER", []),
                ("T_DELETE_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS", []),
                ("T_WORKERQUEUESTATISTICS_H", "T_WORKERQUEUESTATISTICS", [])):
            with self.subTest(archive=archive):
                names = [c[0] for c in self.columns(archive)]
                self.assertEqual(names, [c[0] for c in self.columns(table)] + extra)

    def test_database_assigned_numbers_are_filled(self):
        for table, column, value in (
                ("T_DESTINEWORKER", "F_ID", "0101-000001"),
                ("T_HEADSHIPMIXED", "F_GOODSID", "G1"),
                ("T_FLOOR", "F_NAME", "一楼"),
                ("T_GOODSDEDUCTDETAIL", "F_GOODSID", "G1"),
                ("T_CARDTYPEBYTIME", "F_GOODSID", "G1"),
                ("T_CLIENTPRICE", "F_GOODSID", "G1"),
                ("T_TIMEQUANTUM", "F_STARTTIME", "1900-01-01 10:00:00"),
                ("T_GOODSTIME", "F_GOODSID", "G1"),
                ("T_CAll", "F_SHOWNAME", "前台"),
                ("T_CANLIST", "F_CANADDRESS", "1"),
                ("T_SOUND", "F_NAME", "大厅"),
                ("T_SOUNDSETUP", "F_TYPE", "上钟"),
                ("T_NAMEDAWAKE", "F_MSG", "加钟")):
            with self.subTest(table=table):
                self.conn.execute("SAVEPOINT s")
                self.conn.execute("INSERT INTO %s (%s) VALUES (?)" % (table, column), (value,))
                self.conn.execute("INSERT INTO %s (%s) VALUES (?)" % (table, column), (value + "2",))
                numbers = [r[0] for r in self.conn.execute("SELECT F_AUTOID FROM %s ORDER BY 1" % table)]
                self.conn.execute("ROLLBACK TO s")
                self.conn.execute("RELEASE s")
                self.assertEqual(numbers, [1, 2])

    def test_destine_worker_keeps_a_number_given(self):
        self.conn.execute("SAVEPOINT s")
        self.addCleanup(self.conn.execute, "RELEASE s")
        self.addCleanup(self.conn.execute, "ROLLBACK TO s")
        self.conn.execute("INSERT INTO T_DESTINEWORKER (F_AUTOID, F_ID) VALUES (7, 'a')")
        self.conn.execute("INSERT INTO T_DESTINEWORKER (F_ID, F_DESTINEID) VALUES ('b', 'd')")
        self.conn.execute("UPDATE T_DESTINEWORKER SET F_WORKERID = 'A1' WHERE F_ID = 'b'")
        self.assertEqual([tuple(r) for r in self.conn.execute("SELECT F_ID, F_AUTOID FROM T_DESTINEWORKER ORDER BY F_ID")],
                         [("a", 7), ("b", 8)])

    def test_keys_shared_by_several_rows_are_not_unique(self):
        for table, column in (("T_UPDATELOG", "F_DATETIME"), ("T_WORKERQUEUELOG", "F_DATETIME"),
                              ("T_DISPOSE", "F_ID"), ("T_REMINDBILL", "F_ROOMID"),
                              ("T_DELETE_CONSUME", "F_ID"), ("T_DELETE_CONSUMEWORKER", "F_ID"),
                              ("T_DELETE_WORKERQUEUESTATISTICS", "F_ID"), ("T_SHOPGOODS", "F_GOODSID")):
            with self.subTest(table=table):
                self.conn.execute("SAVEPOINT s")
                try:
                    for _ in range(2):
                        self.conn.execute("INSERT INTO %s (%s) VALUES ('2024-05-01 12:00:00')" % (table, column))
                finally:
                    self.conn.execute("ROLLBACK TO s")
                    self.conn.execute("RELEASE s")

    def test_text_keys_are_unique_and_required(self):
        for table, key in (("T_RECEIVE", "F_ID"), ("T_WORKER", "F_ARCHIVESID"),
                           ("T_WORKERQUEUEPARAMETER", "F_KEY"), ("T_ONLINEECoupon", "F_ID"),
                           ("T_Promotion", "F_ID"), ("T_VOPPAYPRO", "F_ID")):
            with self.subTest(table=table):
                self.conn.execute("SAVEPOINT s")
                try:
                    self.conn.execute("INSERT INTO %s (%s) VALUES ('k')" % (table, key))
                    for value in ("k", None):
                        with self.assertRaises(sqlite3.IntegrityError):
                            self.conn.execute("INSERT INTO %s (%s) VALUES (?)" % (table, key), (value,))
                finally:
                    self.conn.execute("ROLLBACK TO s")
                    self.conn.execute("RELEASE s")

    def test_values_read_back_as_written(self):
        self.conn.execute("SAVEPOINT s")
        self.addCleanup(self.conn.execute, "RELEASE s")
        self.addCleanup(self.conn.execute, "ROLLBACK TO s")
        self.conn.execute("INSERT INTO T_ROOM (F_ID, F_FLOORAUTOID, F_STATE, F_LASTDIRTYTIME) "
                          "VALUES ('R', ?, '使用中', '2024-05-01 12:00:00')", (2 ** 40 + 1,))
        self.conn.execute("INSERT INTO T_PROPAYMENTLIST (F_ID, F_MONEY, F_REBATE, F_PAYID) "
                          "VALUES ('L', 12, 85.5, '20240501010100000042')")
        room = self.conn.execute("SELECT F_FLOORAUTOID, F_STATE, F_LASTDIRTYTIME FROM T_ROOM").fetchone()
        self.assertEqual(tuple(room), (2 ** 40 + 1, "使用中", "2024-05-01 12:00:00"))
        line = self.conn.execute("SELECT F_MONEY, F_REBATE, F_PAYID FROM T_PROPAYMENTLIST").fetchone()
        self.assertEqual(tuple(line), (12.0, 85.5, "20240501010100000042"))
        self.assertIsInstance(line[0], float)  # money reads as a double even when written whole
        self.assertIsInstance(line[2], str)    # a numeric-looking text key stays text


class Views(unittest.TestCase):
    """The views and the two table functions over one seeded shop."""

    @classmethod
    def setUpClass(cls):
        cls.conn = fresh_database(cls.addClassCleanup)
        seed_shop(cls.conn)

    def rows(self, sql, *params):
        return [dict(r) for r in self.conn.execute(sql, params)]

    def one(self, sql, *params):
        rows = self.rows(sql, *params)
        self.assertEqual(len(rows), 1, rows)
        return rows[0]

    def assertRow(self, row, **expected):
        self.assertEqual({k: row[k] for k in expected}, expected)

    def test_views_have_the_columns_read(self):
        for view, columns in VIEWS.items():
            with self.subTest(view=view):
                cursor = self.conn.execute("SELECT * FROM %s LIMIT 0" % view)
                names = [d[0] for d in cursor.description]
                self.assertEqual([c for c in columns.split() if c not in names], [])

    def test_statistics_view_is_current_and_history(self):
        rows = self.rows("SELECT F_ID, F_TYPE, F_TURNTIME FROM V_WORKERQUEUESTATISTICS "
                         "WHERE F_SHOPID = ? ORDER BY F_ID", SHOP)
        self.assertEqual(rows, [{"F_ID": "S-0", "F_TYPE": "清零", "F_TURNTIME": 5},
                                {"F_ID": "S-1", "F_TYPE": "正常", "F_TURNTIME": 1}])

    def test_queue_detail_per_clock(self):
        cases = (
            ("CW1", dict(F_SHOWWORKERID="12", F_HEADSHIPNAME="足疗师", f_checkoutid=None,
                         f_checkoutdatetime=None, f_receivedatetime="2024-05-01 10:30:00",
                         f_receiveid="B1", f_goodsID="G1", f_goodsname="足疗", f_starttimes=60.0,
                         f_startdatetime="2024-05-01 11:30:00", f_enddatetime=None, f_roomid="R1",
                         f_handbrandid="HB1", f_amount=1.0, f_ministerid="A2", F_DELAY=10)),
            ("CW3", dict(F_SHOWWORKERID="男", f_goodsID="G2", f_starttimes=90.0, F_DELAY=5)),
            ("CW9", dict(F_SHOWWORKERID="2", f_checkoutid="CO1", f_checkoutdatetime="2024-05-01 09:30:00",
                         f_roomid="R2")),
        )
        for clock, expected in cases:
            with self.subTest(clock=clock):
                self.assertRow(self.one("SELECT * FROM V_WORKERQUEUEDETAIL WHERE f_id = ?", clock), **expected)

    def test_attendance_with_worker_and_shift(self):
        self.assertRow(self.one("SELECT * FROM V_ATTENDANCE WHERE F_SHOPID = ?", SHOP),
                       F_ID="AT1", F_WORKERID="A1", F_SHOWWORKERID="12", F_WORKERNAME="小王",
                       F_DATETIME="2024-05-01 08:55:00", F_ISONDUTY=1, F_SCHEDULEID="S1",
                       F_SCHEDULENAME="早班", F_SCHEDULETIME="1900-01-01 09:00:00",
                       F_SCHEDULETYPE="白班", F_SCHEDULETIMEOFF="1900-01-01 18:00:00")

    def test_clocks_of_open_bills(self):
        rows = self.rows("SELECT * FROM V_CONSUMENOTCHECKOUT WHERE F_SHOPID = ? ORDER BY F_ID", SHOP)
        self.assertEqual([r["F_ID"] for r in rows], ["CW%d" % i for i in range(1, 9)])
        self.assertRow(rows[0], F_ROOMID="R1", F_HEADSHIPID="H1", F_HEADSHIPTYPE=0, F_STARTTIMES=60.0,
                       F_DATETIME="2024-05-01 10:30:00", F_ISNAMED=1, F_SHOWWORKERID="12",
                       F_STARTDATETIME="2024-05-01 11:30:00", F_ENDDATETIME=None,
                       F_WORKERENTERDATETIME="2024-05-01 11:26:00", F_ENTERDATETIME="2024-05-01 11:25:00",
                       F_GOODSID="G1", F_DELAY=10, F_AMOUNT=1.0)
        self.assertEqual([r["F_SHOWWORKERID"] for r in rows[1:4]], ["2", "男", "随意"])

    def test_clocks_of_checked_out_bills(self):
        self.assertEqual(self.rows("SELECT F_ROOMID, F_WORKERID, F_SHOWWORKERID, F_CHECKOUTID, F_DATETIME "
                                   "FROM V_CONSUMEWORKERCHECKOUT WHERE F_SHOPID = ?", SHOP),
                         [dict(F_ROOMID="R2", F_WORKERID="A2", F_SHOWWORKERID="2", F_CHECKOUTID="CO1",
                               F_DATETIME="2024-05-01 09:30:00")])

    def test_free_items_with_names(self):
        self.assertRow(self.one("SELECT * FROM V_GRATISTCONSUME WHERE F_RECEIVEID = 'B1'"),
                       F_ID="GC1", F_GOODSID="G3", F_GOODSNAME="茶", F_GOODSTYPE1NAME="茶水", F_PRICE=0.0,
                       F_AMOUNT=1.0, F_STARTDATETIME="2024-05-01 11:00:00",
                       F_GRATISTCONSUMEENDDATETIME=None, F_ENTERDATETIME="2024-05-01 11:00:00")

    def test_room_calls_with_room_show_ids(self):
        self.assertRow(self.one("SELECT * FROM V_NAMEDAWAKE WHERE F_SHOPID = ? AND F_ENDDATETIME IS NULL", SHOP),
                       F_ID="R1", F_SHOWID="101", F_MSG="12号加钟", F_DATETIME="2024-05-01 11:55:00")
        self.assertRow(self.one("SELECT * FROM V_ROOMCALL WHERE F_SHOPID = ? AND F_OFFDATETIME IS NULL", SHOP),
                       F_ROOMID="R4", F_SHOWID="104", F_TYPE="呼叫服务", F_DATETIME="2024-05-01 11:58:00")

    def test_remaining_seconds_per_clock(self):
        cursor = self.conn.execute(REMAIN_SECONDS_SQL + " ORDER BY F_CONSUMEWORKERID", (NOW, SHOP))
        self.assertEqual([d[0] for d in cursor.description], ["F_WORKERID", "F_REMAINSECOND"])
        self.assertEqual([tuple(r) for r in cursor], [
            ("A1", 2400),   # started 11:30, 60 min + 10 delay: 40 minutes left
            ("A2", 5700),   # not started: (90 + 5) minutes
            ("男", 5700),
            ("随意", 5700),
            ("A1", 0),      # started 10:00 for 60 minutes: over, never below 0
            ("女", 1800),   # not started, the 30-minute queue goods
        ])                  # ended items, checked-out bills and shop 0202 give none

    def test_remaining_seconds_follow_the_bound_now(self):
        for now, expected in (("2024-05-01 11:30:00", 4200), ("2024-05-01 12:39:59", 1),
                              ("2024-05-01 13:00:00", 0), ("2024-05-01T12:00:00", 2400)):
            with self.subTest(now=now):
                rows = self.rows("SELECT F_REMAINSECOND FROM (%s) WHERE F_WORKERID = 'A1'" % REMAIN_SECONDS_SQL,
                                 now, SHOP)
                self.assertEqual(sum(r["F_REMAINSECOND"] for r in rows), expected)

    def room_states(self, now=NOW):
        cursor = self.conn.execute(ROOM_STATE_SQL, (now, SHOP))
        self.assertEqual([d[0] for d in cursor.description], ROOM_STATE_COLUMNS)
        return [dict(r) for r in cursor]

    def test_room_state_per_room(self):
        rooms = self.room_states()
        self.assertEqual([r["F_SHOWID"] for r in rooms], ["101", "102", "104"])
        counts = "F_STATE F_CHECKINAMOUNT F_CHECKIN F_OVERAMOUNT F_NODOAMOUNT F_COSTTIME " \
                 "F_MALEVACANCY F_FEMALEVACANCY F_TOTALVACANCY F_ISPRIORCHECKOUT".split()
        expected = {
            # two open bills (0 persons counts 1, and 2), services C1-C4, C4 ended, 男 and 随意 wait
            "101": ("占用", 3, 4, 1, 0, 90, 1, 0, 2, 1),
            "102": ("已结账", 0, 0, 0, 0, 0, 0, 0, 0, 0),
            # a bill of tea only, opened 30 seconds ago
            "104": ("占用", 1, 0, 0, 1, 0, 0, 0, 0, 0),
        }
        for room in rooms:
            with self.subTest(room=room["F_SHOWID"]):
                self.assertEqual(tuple(room[c] for c in counts), expected[room["F_SHOWID"]])
        self.assertRow(rooms[0], F_ID="R1", F_AMOUNT=2, F_ROOMTYPEID="RT1", F_RoomTypeName="大包",
                       F_RoomAreaName="一楼", F_REMARK="靠窗", F_FLOORAUTOID=2 ** 40, F_ISTAKE=0,
                       F_ISREMINDSTOP=0, F_ENDDATETIME=None, F_SHOPID=SHOP)

    def test_room_state_service_items_follow_the_shop_lists(self):
        # Without a list its goods count as services: G4 brings the 女 of C5, G5 an item.
        for removed, checkin, female, total in (((), 4, 0, 2), (("K1",), 5, 1, 3),
                                                (("K2",), 5, 0, 2), (("K1", "K2"), 6, 1, 3)):
            with self.subTest(removed=removed):
                self.conn.execute("SAVEPOINT s")
                try:
                    for key in removed:
                        self.conn.execute("DELETE FROM T_WORKERQUEUEPARAMETER WHERE F_KEY = ?", (key,))
                    room = self.room_states()[0]
                finally:
                    self.conn.execute("ROLLBACK TO s")
                    self.conn.execute("RELEASE s")
                self.assertEqual((room["F_CHECKIN"], room["F_FEMALEVACANCY"], room["F_TOTALVACANCY"]),
                                 (checkin, female, total))

    def test_room_cost_time_in_whole_minutes(self):
        for now, minutes in (("2024-05-01 10:30:59", 0), ("2024-05-01 10:31:00", 1),
                             ("2024-05-01 12:00:00", 90), ("2024-05-02 10:30:00", 1440)):
            with self.subTest(now=now):
                self.assertEqual(self.room_states(now)[0]["F_COSTTIME"], minutes)


if __name__ == "__main__":
    unittest.main()
