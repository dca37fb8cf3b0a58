-- GETROOMSTATEANDCOSTTIME(shop, goods list, tea list) of the shop database, as a view: one
-- row per room, the room's columns with the state of its open bills (T_RECEIVE.F_CHECKOUTID
-- null, joined on F_ROOMID).
--
-- A view takes no arguments:
-- * the shop is the column F_SHOPID, which the caller filters on
-- * the two lists are the shop's parameters DefaultQueueGoodsID (goods ids) and DefaultTeaType
--   (goods category ids), comma-separated in T_WORKERQUEUEPARAMETER. The server builds the
--   lists it passes to SQL Server from these same parameters, so the view reads them itself:
--   the row of the room's shop whose F_ID matches ignoring case, the first one stored
-- * the minutes since the first opening need "now", which must be the server's clock: the view
--   gives F_FIRSTRECEIVEDATETIME and F_FIRSTRECEIVESECOND (its seconds since 1970, the
--   wall-clock time read as UTC) and the caller computes F_COSTTIME with now bound:
--     COALESCE((CAST(strftime('%s', ?) AS INTEGER) - F_FIRSTRECEIVESECOND) / 60, 0) AS F_COSTTIME
--   (whole minutes, cut toward zero, 0 for a room without an open bill).
--
-- Service items of a room: items of its open bills with an amount above 0 whose goods have a
-- duration (F_STARTTIMES > 0), are not in DefaultQueueGoodsID and whose category is not in
-- DefaultTeaType. Then
--   F_STATE              '占用' while the room has an open bill, else the room's F_STATE
--   F_CHECKINAMOUNT      persons of the open bills (a bill with F_AMOUNT 0 counts 1)
--   F_CHECKIN            service items, F_OVERAMOUNT those that ended
--   F_NODOAMOUNT         open bills without a service item
--   F_MALEVACANCY, F_FEMALEVACANCY, F_TOTALVACANCY
--                        clocks with the placeholder 男, with 女, and with any placeholder
--                        (男, 女, 随意) on service items not ended
--   F_ISPRIORCHECKOUT    1 when an open bill has a pre-checkout key
--   F_ISREMINDSTOP 0 and F_ENDDATETIME null: not computed here.
-- The view never reports '已满'.
CREATE VIEW IF NOT EXISTS GETROOMSTATEANDCOSTTIME AS
WITH
room_list AS (
  SELECT rm.F_ID AS F_ROOMID,
         ',' || COALESCE((SELECT p.F_VALUE FROM T_WORKERQUEUEPARAMETER p
                          WHERE p.F_SHOPID = rm.F_SHOPID AND UPPER(p.F_ID) = 'DEFAULTQUEUEGOODSID'
                          ORDER BY p.rowid LIMIT 1), '') || ',' AS goods_list,
         ',' || COALESCE((SELECT p.F_VALUE FROM T_WORKERQUEUEPARAMETER p
                          WHERE p.F_SHOPID = rm.F_SHOPID AND UPPER(p.F_ID) = 'DEFAULTTEATYPE'
                          ORDER BY p.rowid LIMIT 1), '') || ',' AS tea_list
  FROM T_ROOM rm
),
open_bill AS (
  SELECT F_ID, F_ROOMID, F_DATETIME, F_AMOUNT, F_PRIORCHECKOUTID
  FROM T_RECEIVE
  WHERE F_CHECKOUTID IS NULL AND F_ROOMID IS NOT NULL
),
service AS (
  SELECT b.F_ROOMID AS F_ROOMID, b.F_ID AS F_RECEIVEID, c.F_ID AS F_CONSUMEID,
         c.F_ENDDATETIME AS F_ENDDATETIME
  FROM open_bill b
  JOIN room_list l ON l.F_ROOMID = b.F_ROOMID
  JOIN T_CONSUME c ON c.F_RECEIVEID = b.F_ID
  JOIN T_GOODS g ON g.F_ID = c.F_GOODSID
  WHERE g.F_STARTTIMES > 0 AND c.F_AMOUNT > 0
    AND (COALESCE(c.F_GOODSID, '') = '' OR INSTR(l.goods_list, ',' || c.F_GOODSID || ',') = 0)
    AND (COALESCE(g.F_GOODSTYPE1ID, '') = ''
         OR INSTR(l.tea_list, ',' || g.F_GOODSTYPE1ID || ',') = 0)
),
bill_sum AS (
  SELECT F_ROOMID,
         COUNT(*) AS bill_count,
         SUM(CASE WHEN COALESCE(F_AMOUNT, 0) = 0 THEN 1 ELSE F_AMOUNT END) AS persons,
         MIN(F_DATETIME) AS first_open,
         MAX(CASE WHEN COALESCE(F_PRIORCHECKOUTID, '') <> '' THEN 1 ELSE 0 END) AS prior
  FROM open_bill
  GROUP BY F_ROOMID
),
service_sum AS (
  SELECT F_ROOMID,
         COUNT(*) AS checkin,
         SUM(CASE WHEN F_ENDDATETIME IS NOT NULL THEN 1 ELSE 0 END) AS ended,
         COUNT(DISTINCT F_RECEIVEID) AS served_bills
  FROM service
  GROUP BY F_ROOMID
),
vacancy AS (
  SELECT s.F_ROOMID,
         SUM(CASE WHEN cw.F_WORKERID = '男' THEN 1 ELSE 0 END) AS male,
         SUM(CASE WHEN cw.F_WORKERID = '女' THEN 1 ELSE 0 END) AS female,
         COUNT(*) AS total
  FROM service s
  JOIN T_CONSUMEWORKER cw ON cw.F_CONSUMEID = s.F_CONSUMEID
  WHERE s.F_ENDDATETIME IS NULL AND cw.F_WORKERID IN ('男', '女', '随意')
  GROUP BY s.F_ROOMID
)
SELECT rm.F_ID AS F_ID,
       rm.F_ROOMTYPEID AS F_ROOMTYPEID,
       CASE WHEN bs.F_ROOMID IS NOT NULL THEN '占用' ELSE rm.F_STATE END AS F_STATE,
       rm.F_AMOUNT AS F_AMOUNT,
       COALESCE(bs.persons, 0) AS F_CHECKINAMOUNT,
       rm.F_REMARK AS F_REMARK,
       rm.F_SHOPID AS F_SHOPID,
       rm.F_FLOORAUTOID AS F_FLOORAUTOID,
       rm.F_SHOWID AS F_SHOWID,
       rm.F_ISCHARGE AS F_ISCHARGE,
       rm.F_GOODSID AS F_GOODSID,
       rm.F_ISTAKE AS F_ISTAKE,
       rm.F_WORKERID AS F_WORKERID,
       rm.F_DESTINEDATETIME AS F_DESTINEDATETIME,
       rm.F_HOMOPHONY AS F_HOMOPHONY,
       rm.F_ISLEAST AS F_ISLEAST,
       rm.F_LEAST AS F_LEAST,
       COALESCE(bs.bill_count, 0) - COALESCE(ss.served_bills, 0) AS F_NODOAMOUNT,
       COALESCE(ss.checkin, 0) AS F_CHECKIN,
       COALESCE(ss.ended, 0) AS F_OVERAMOUNT,
       bs.first_open AS F_FIRSTRECEIVEDATETIME,
       CAST(strftime('%s', bs.first_open) AS INTEGER) AS F_FIRSTRECEIVESECOND,
       COALESCE(v.total, 0) AS F_TOTALVACANCY,
       COALESCE(v.female, 0) AS F_FEMALEVACANCY,
       COALESCE(v.male, 0) AS F_MALEVACANCY,
       rm.F_ISAUDIOMUTING AS F_ISAUDIOMUTING,
       rm.F_STATEPLUS AS F_STATEPLUS,
       rm.F_ISCHECKOUTALL AS F_ISCHECKOUTALL,
       COALESCE(bs.prior, 0) AS F_ISPRIORCHECKOUT,
       0 AS F_ISREMINDSTOP,
       NULL AS F_ENDDATETIME,
       rm.F_ISDIRTY AS F_ISDIRTY,
       rm.F_CHECKOUTDATETIME AS F_CHECKOUTDATETIME,
       rm.F_LASTDIRTYTIME AS F_LASTDIRTYTIME,
       rm.F_ROOMAREANAME AS F_ROOMAREANAME,
       rm.F_ISSEAT AS F_ISSEAT
FROM T_ROOM rm
LEFT JOIN bill_sum bs ON bs.F_ROOMID = rm.F_ID
LEFT JOIN service_sum ss ON ss.F_ROOMID = rm.F_ID
LEFT JOIN vacancy v ON v.F_ROOMID = rm.F_ID;
