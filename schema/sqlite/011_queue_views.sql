-- Views the queue reads, and the queue's table function served as a view.

-- Statistics rows since the last clearing and before it, as one set.
CREATE VIEW IF NOT EXISTS V_WORKERQUEUESTATISTICS AS
SELECT F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, F_TURNTIME,
       F_GOODSFULLTIME, F_CONSUMEWORKERID, F_SHOPID, F_USERID, F_REMARK, F_GOODSID,
       F_STARTTIMEBYPLAN, F_STARTTIMEBYGOODS, F_ENDDATETIME, F_TYPE_REPORT
FROM T_WORKERQUEUESTATISTICS
UNION ALL
SELECT F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, F_TURNTIME,
       F_GOODSFULLTIME, F_CONSUMEWORKERID, F_SHOPID, F_USERID, F_REMARK, F_GOODSID,
       F_STARTTIMEBYPLAN, F_STARTTIMEBYGOODS, F_ENDDATETIME, F_TYPE_REPORT
FROM T_WORKERQUEUESTATISTICS_H;

-- One row per clock (f_id = T_CONSUMEWORKER.F_ID) of open and checked-out bills, for the clock
-- detail report. The lower-case names are the ones the report reads. F_SHOWWORKERID is the
-- technician's show id, or the placeholder text of a clock without technician. f_roomid,
-- f_handbrandid and f_ministerid are the bill's room, hand brand and staff member in charge.
-- F_WORKERID, F_HEADSHIPID and F_SHOPID come along for filtering.
CREATE VIEW IF NOT EXISTS V_WORKERQUEUEDETAIL AS
SELECT cw.F_ID AS f_id,
       COALESCE(w.F_ID, cw.F_WORKERID) AS F_SHOWWORKERID,
       h.F_NAME AS F_HEADSHIPNAME,
       r.F_CHECKOUTID AS f_checkoutid,
       co.F_DATETIME AS f_checkoutdatetime,
       r.F_DATETIME AS f_receivedatetime,
       cw.F_RECEIVEID AS f_receiveid,
       c.F_GOODSID AS f_goodsID,
       g.F_NAME AS f_goodsname,
       g.F_STARTTIMES AS f_starttimes,
       c.F_STARTDATETIME AS f_startdatetime,
       c.F_ENDDATETIME AS f_enddatetime,
       r.F_ROOMID AS f_roomid,
       cw.F_OUTDATETIME AS f_outdatetime,
       r.F_HANDBRANDID AS f_handbrandid,
       c.F_AMOUNT AS f_amount,
       r.F_Ministerid AS f_ministerid,
       cw.F_BACKDATETIME AS f_backdatetime,
       c.F_DELAY AS F_DELAY,
       cw.F_WORKERID AS F_WORKERID,
       cw.F_HEADSHIPID AS F_HEADSHIPID,
       r.F_SHOPID AS F_SHOPID
FROM T_CONSUMEWORKER cw
LEFT JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID
LEFT JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID
LEFT JOIN T_CHECKOUT co ON co.F_ID = r.F_CHECKOUTID
LEFT JOIN T_GOODS g ON g.F_ID = c.F_GOODSID
LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID
LEFT JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID;

-- Attendance records with the technician's show id and name and the shift's name, times and
-- type. F_WORKERID is the archive id, F_SHOWWORKERID the show id.
CREATE VIEW IF NOT EXISTS V_ATTENDANCE AS
SELECT a.F_ID AS F_ID,
       a.F_WORKERID AS F_WORKERID,
       w.F_ID AS F_SHOWWORKERID,
       w.F_NAME AS F_WORKERNAME,
       a.F_DATETIME AS F_DATETIME,
       a.F_ONTIME AS F_ONTIME,
       a.F_REMARK AS F_REMARK,
       a.F_SHOPID AS F_SHOPID,
       a.F_ISONDUTY AS F_ISONDUTY,
       a.F_SCHEDULEID AS F_SCHEDULEID,
       s.F_NAME AS F_SCHEDULENAME,
       s.F_TIME AS F_SCHEDULETIME,
       s.F_TYPE AS F_SCHEDULETYPE,
       a.F_TRANSMITGROUP AS F_TRANSMITGROUP,
       a.F_STATE AS F_STATE,
       s.F_TIMEOFF AS F_SCHEDULETIMEOFF,
       a.F_ISHANDCRAFT AS F_ISHANDCRAFT
FROM T_ATTENDANCE a
LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = a.F_WORKERID
LEFT JOIN T_SCHEDULE s ON s.F_ID = a.F_SCHEDULEID;

-- GETREMAINSECONDFORWORKER(shop) of the shop database, as a view: one row per clock of an open
-- bill whose item has not ended (placeholders included, they just never match a worker id).
-- A view takes no arguments, so the shop is the column F_SHOPID, and "now" must be the
-- server's clock, not SQLite's: the view gives the times, the caller binds now and finishes
--   SELECT F_WORKERID,
--          COALESCE(MAX(0, F_PLANENDSECOND - CAST(strftime('%s', ?) AS INTEGER)), F_TOTALSECOND)
--            AS F_REMAINSECOND
--   FROM GETREMAINSECONDFORWORKER WHERE F_SHOPID = ?
-- with now as 'YYYY-MM-DD HH:MM:SS' (shop wall-clock time) and the shop id.
--   F_TOTALSECOND   (goods F_STARTTIMES + item F_DELAY) minutes, in whole seconds
--   F_PLANENDSECOND item start + F_TOTALSECOND, as seconds since 1970 of the wall-clock time
--                   (strftime's '%s' reads the stored time as UTC, and so does the caller's
--                   now, so the difference is right). Null while the item has not started,
--                   so an item not started yet counts its whole duration.
CREATE VIEW IF NOT EXISTS GETREMAINSECONDFORWORKER AS
SELECT F_WORKERID, F_SHOPID, F_CONSUMEWORKERID, F_CONSUMEID, F_RECEIVEID, F_STARTDATETIME,
       F_STARTTIMES, F_DELAY, F_TOTALSECOND,
       CAST(strftime('%s', F_STARTDATETIME) AS INTEGER) + F_TOTALSECOND AS F_PLANENDSECOND
FROM (
  SELECT cw.F_WORKERID AS F_WORKERID,
         r.F_SHOPID AS F_SHOPID,
         cw.F_ID AS F_CONSUMEWORKERID,
         c.F_ID AS F_CONSUMEID,
         r.F_ID AS F_RECEIVEID,
         c.F_STARTDATETIME AS F_STARTDATETIME,
         COALESCE(g.F_STARTTIMES, 0) AS F_STARTTIMES,
         COALESCE(c.F_DELAY, 0) AS F_DELAY,
         CAST(ROUND((COALESCE(g.F_STARTTIMES, 0) + COALESCE(c.F_DELAY, 0)) * 60) AS INTEGER)
           AS F_TOTALSECOND
  FROM T_CONSUMEWORKER cw
  JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID AND r.F_CHECKOUTID IS NULL
  JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID AND c.F_ENDDATETIME IS NULL
  LEFT JOIN T_GOODS g ON g.F_ID = c.F_GOODSID
);
