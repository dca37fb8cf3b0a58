-- Demo shop 0101: loaded by scripts/demo.sh into a new demo database.
INSERT OR IGNORE INTO T_SYSTEM (F_ID, F_VALUE, F_REMARK, F_TYPE, F_VERSION) VALUES
  ('TenantID', '1001', '云端租户编号', 'text', '1'),
  ('BusinessStartTime', '10:00:00', '营业开始时间', 'text', '1'),
  ('BusinessEndTime', '02:00:00', '营业结束时间', 'text', '1'),
  ('OddmentType', '3', '抹零方式', 'int', '1'),
  ('IsPriorCheckout', '1', '先结账', 'bool', '1'),
  ('ProjectCaption', '凯沃足浴演示店', '项目名称', 'text', '1');

-- Headships, technicians and their queue rows.
INSERT OR IGNORE INTO T_HEADSHIP (F_ID, F_NAME, F_ISQUEUE, F_ATTENDANCE, F_ISNAMEDPRIOR, F_ISNAMEDSTOP, F_ISOVERTIMESTOP,
                                  F_TYPE, F_ISCHANGEMODEL, F_IsOverTimeForEarlyWork, F_ORDERINDEX, F_AVAILABLE) VALUES
  ('01', '足疗技师', 1, 1, 0, 0, 0, 0, 0, 0, 1, 1),
  ('02', '按摩技师', 1, 1, 0, 0, 0, 0, 0, 0, 2, 1);
INSERT OR IGNORE INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_HEADSHIPID, F_STATE, F_SHOPID) VALUES
  ('0101-W001', '001', '张丽', '女', '01', '正常', '0101'),
  ('0101-W002', '002', '王芳', '女', '01', '正常', '0101'),
  ('0101-W003', '003', '李强', '男', '02', '正常', '0101'),
  ('0101-W004', '004', '赵敏', '女', '02', '正常', '0101');
INSERT OR IGNORE INTO T_WORKERQUEUE (F_ID, F_WORKERID, F_HEADSHIPID, F_CURRENTINDEX, F_ORIGINALINDEX, F_TRUNTIMES,
                                     F_WORKERSTATE, F_QUEUESTATE, F_SHOPID, F_ISOVERTIME, F_ISWORK) VALUES
  ('0101-000001', '0101-W001', '01', 1, 1, 0, 1, 1, '0101', 0, 1),
  ('0101-000002', '0101-W002', '01', 2, 2, 0, 1, 1, '0101', 0, 1),
  ('0101-000003', '0101-W003', '02', 1, 1, 0, 1, 1, '0101', 0, 1),
  ('0101-000004', '0101-W004', '02', 2, 2, 0, 1, 1, '0101', 0, 1);
INSERT OR IGNORE INTO T_AUTOID (F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID) VALUES
  ('T_WORKERQUEUE', 2, 4, '%.6d', '同步', '0101');

-- Queue parameters: the dynamic queue inside the shop's business day.
INSERT OR IGNORE INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, F_REMARK) VALUES
  ('0101-P001', 'WorkerQueueType', '1', '0101', '轮牌方式'),
  ('0101-P002', 'DynamicQueueType', '0', '0101', '动态轮牌方式'),
  ('0101-P003', 'OverTimeMinute', '30', '0101', '提前上班分钟'),
  ('0101-P004', 'DestineDelayMinutes', '15', '0101', '预约保留分钟');

-- Rooms on two floors, and two hall seats.
INSERT OR IGNORE INTO T_FLOOR (F_AUTOID, F_NAME, F_SHOPID, F_IndependentVoice) VALUES
  (1, '一楼', '0101', 0),
  (2, '二楼', '0101', 0);
INSERT OR IGNORE INTO T_ROOMTYPE (F_ID, F_NAME, F_ORDERINDEX, F_AVAILABLE, F_SHOPID) VALUES
  ('0101-RT1', '双人间', '1', 1, '0101'),
  ('0101-RT2', '四人间', '2', 1, '0101'),
  ('0101-RT3', '大厅', '3', 1, '0101');
INSERT OR IGNORE INTO T_ROOM (F_ID, F_ROOMTYPEID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_FLOORAUTOID,
                              F_SHOWID, F_ISSEAT) VALUES
  ('0101-R01', '0101-RT1', '空闲', 2, 0, '0101', 1, '101', 0),
  ('0101-R02', '0101-RT1', '空闲', 2, 0, '0101', 1, '102', 0),
  ('0101-R03', '0101-RT2', '空闲', 4, 0, '0101', 2, '201', 0),
  ('0101-S01', '0101-RT3', '空闲', 1, 0, '0101', 1, 'A1', 1),
  ('0101-S02', '0101-RT3', '空闲', 1, 0, '0101', 1, 'A2', 1);

-- The catalogue: goods categories (06 is tea), goods with time-of-day prices, what the shop sells.
INSERT OR IGNORE INTO T_GOODSTYPE1 (F_ID, F_NAME, F_STATE, F_ISSTORAGE, F_INTEGRAL, F_ISSALE, F_ISPACKAGE, F_ORDERINDEX,
                                    F_AVAILABLE) VALUES
  ('01', '足疗', '正常', 0, '', 1, 0, 1, 1),
  ('02', '按摩', '正常', 0, '', 1, 0, 2, 1),
  ('06', '茶水', '正常', 1, '', 1, 0, 6, 1);
INSERT OR IGNORE INTO T_GOODS (F_ID, F_NAME, F_UNITID, F_PRICE, F_CANREBATE, F_GOODSTYPEID, F_STARTTIMES,
                               F_STARTTIMESPRICE, F_TIMES, F_TIMESPRICE, F_GOODSTYPE1ID, F_NAMEABC, F_VIPPRICE, F_SHOPID,
                               F_TIMINGTYPE, F_ISSMALL, F_HUMANAMOUNT, F_ISSHOW, F_AVAILABLE, F_SHOWID) VALUES
  ('0101-G01', '足底按摩', '钟', 98, 1, '', 60, 98, 30, 49, '01', 'ZDAM', 88, '0101', 0, 0, 1, 1, 1, '1'),
  ('0101-G02', '中式推拿', '钟', 128.5, 1, '', 90, 128.5, 30, 40, '02', 'ZSTN', 118, '0101', 0, 0, 1, 1, 1, '2'),
  ('0101-G03', '修脚', '次', 38, 0, '', 30, 38, 0, 0, '01', 'XJ', 38, '0101', 0, 1, 1, 1, 0, '3'),
  ('0101-G04', '菊花茶', '壶', 18, 0, '', 0, 0, 0, 0, '06', 'JHC', 18, '0101', 0, 1, 0, 1, 1, '4');
INSERT OR IGNORE INTO T_GOODSTIME (F_AUTOID, F_STARPERIODTTIME, F_ENDPERIODTIME, F_STARTTIMES, F_GOODSID,
                                   F_STARTTIMESPRICE, F_CLIENTSTARTTIMESPRICE, F_TIMESPRICE) VALUES
  (1, '1900-01-01 22:00:00', '1900-01-02 02:00:00', 60, '0101-G01', 118, 108, 59);
INSERT OR IGNORE INTO T_SHOPGOODS (F_GOODSID, F_SHOPID)
  SELECT g.F_ID, '0101' FROM T_GOODS g
  WHERE g.F_SHOPID = '0101' AND NOT EXISTS (SELECT 1 FROM T_SHOPGOODS s WHERE s.F_GOODSID = g.F_ID AND s.F_SHOPID = '0101');
INSERT OR IGNORE INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, F_REMARK) VALUES
  ('0101-P008', 'DefaultTeaType', '06', '0101', '茶水类别');
-- Commission templates: 足底按摩 and 中式推拿 have one for a technician grade (type 0), 修脚
-- only for the pedicure grade (type 1), tea none.
INSERT OR IGNORE INTO T_HEADSHIP (F_ID, F_NAME, F_ISQUEUE, F_ATTENDANCE, F_ISNAMEDPRIOR, F_ISNAMEDSTOP, F_ISOVERTIMESTOP,
                                  F_TYPE, F_ISCHANGEMODEL, F_IsOverTimeForEarlyWork, F_ORDERINDEX, F_AVAILABLE) VALUES
  ('03', '修脚师', 0, 1, 0, 0, 0, 1, 0, 0, 3, 1);
INSERT OR IGNORE INTO T_GOODSDEDUCTDETAIL (F_AUTOID, F_HEADSHIPID, F_GOODSID, F_DEDUCT) VALUES
  (1, '01', '0101-G01', 30),
  (2, '02', '0101-G02', 40),
  (3, '03', '0101-G02', 10),
  (4, '03', '0101-G03', 15);
-- Staff cards for the in-room devices.
UPDATE T_WORKER SET F_CARDID = 'C001', F_CARDTYPE = 1, F_WORKSTATE = '空闲' WHERE F_ARCHIVESID = '0101-W001';
UPDATE T_WORKER SET F_CARDID = 'C003', F_CARDTYPE = 1, F_WORKSTATE = '空闲' WHERE F_ARCHIVESID = '0101-W003';
INSERT OR IGNORE INTO T_GOODSPLUS (F_ID, F_GOODSPLUSID, F_GOODSID, F_LEVELID, F_SHOPID, F_HEADSHIPID) VALUES
  ('0101-GP1', '0101-G03', '0101-G01', 1, '0101', '01');

-- The touch-screen menu: two pages of goods (kind 1) and one of tea (kind 2), one card page.
INSERT OR IGNORE INTO T_TS_GOODSCATEGORY (F_ID, F_TYPEID, F_CATEGORYNAME, F_INDEX, F_SHOPID, F_REMARK,
                                          F_ADDDATETIME) VALUES
  ('0101-TC1', '1', '足疗', 1, '0101', '', '2026-01-01 10:00:00'),
  ('0101-TC2', '1', '按摩', 2, '0101', '', '2026-01-01 10:00:00'),
  ('0101-TC3', '2', '茶水', 1, '0101', '', '2026-01-01 10:00:00');
INSERT OR IGNORE INTO T_TS_GOODSDETAIL (F_ID, F_CATEGORYID, F_GOODSID, F_GOODSNAME, F_INDEX, F_SHOPID, F_REMARK,
                                        F_ADDDATETIME) VALUES
  ('0101-TD1', '0101-TC1', '0101-G01', '足底按摩', 1, '0101', '', '2026-01-01 10:00:00'),
  ('0101-TD2', '0101-TC1', '0101-G03', '修脚', 2, '0101', '', '2026-01-01 10:00:00'),
  ('0101-TD3', '0101-TC2', '0101-G02', '中式推拿', 1, '0101', '', '2026-01-01 10:00:00'),
  ('0101-TD4', '0101-TC3', '0101-G04', '菊花茶', 1, '0101', '', '2026-01-01 10:00:00');
INSERT OR IGNORE INTO T_TS_CARDCATEGORY (F_ID, F_CATEGORYNAME, F_INDEX, F_REMARK, F_SHOPID, F_ADDDATETIME,
                                         F_CARDENABLE) VALUES
  ('0101-CC1', '会员卡', 1, '', '0101', '2026-01-01 10:00:00', '1');
INSERT OR IGNORE INTO T_TS_CARDDETAIL (F_ID, F_CATEGORYID, F_NAME, F_POSITION, F_SHOPID, F_REMARK, F_CODE) VALUES
  ('0101-CD1', '0101-CC1', '金卡', 1, '0101', '', 1),
  ('0101-CD2', '0101-CC1', '银卡', 2, '0101', '', 2);

-- Customer areas and sources (one of each retired).
INSERT OR IGNORE INTO T_AREA (F_ID, F_NAME, F_ORDERINDEX, F_AVAILABLE) VALUES
  ('A1', '本市', 1, 1),
  ('A2', '外地', 2, 1),
  ('A3', '旧区', 3, 0);
INSERT OR IGNORE INTO T_SOURCE (F_ID, F_NAME, F_ORDERINDEX, F_AVAILABLE) VALUES
  ('S1', '朋友介绍', 2, 1),
  ('S2', '路过', 1, 1),
  ('S3', '传单', 3, 0);

-- Devices: call buttons, a field-bus controller, a room display; sound devices and the
-- set-up that calls technicians on both floors.
INSERT OR IGNORE INTO T_CAll (F_AUTOID, F_SHOWNAME, F_TYPE, F_SOUNDMSG, F_SHOPID, F_REMARK, F_CALLBELLADRESS) VALUES
  (1, '101呼叫', '呼叫', '[房间]房呼叫服务', '0101', '', '01'),
  (2, '102呼叫', '呼叫', '[房间]房呼叫服务', '0101', '', '02');
INSERT OR IGNORE INTO T_CANLIST (F_AUTOID, F_CANADDRESS, F_TYPE, F_CHANNEL, F_SHOPID, F_CANID) VALUES
  (1, '0x10', 1, 1, '0101', 16);
INSERT OR IGNORE INTO T_SMARTLIST (F_ID, F_ADDRESS, F_COMID, F_ROOMID, F_TYPE, F_SHOPID, F_REMARK, F_STATE, F_IP,
                                   F_SMARTTYPE, F_CANLISTID, F_ROOMTYPEID) VALUES
  ('0101-SM1', '01', 1, '0101-R01', 1, '0101', '', 1, '127.0.0.1', '平板', 1, '0101-RT1');
INSERT OR IGNORE INTO T_SOUND (F_AUTOID, F_NAME, F_SOUNDNAME, F_SHOPID, F_COMPUTERNAME) VALUES
  (1, '一楼音箱', 'Speaker1', '0101', 'FRONT-PC'),
  (2, '二楼音箱', 'Speaker2', '0101', 'FRONT-PC');
INSERT OR IGNORE INTO T_SOUNDSETUP (F_AUTOID, F_TYPE, F_SOUNDS, F_SHOPID, F_TIME, F_PALYTYPE, F_REMARK) VALUES
  (1, '上钟', '1,2', '0101', 1, 1, '技师上钟');

-- Hand brands (one hidden) and the payment kinds offered for recharges (one stopped).
INSERT OR IGNORE INTO T_HANDBRAND (F_ID, F_STATE, F_SHOPID, F_CARDID, F_SHOWID, F_TYPE, F_ISHIDE) VALUES
  ('0101-H01', '空闲', '0101', 'HB001', '001', '普通', 0),
  ('0101-H02', '空闲', '0101', 'HB002', '002', '普通', 0),
  ('0101-H03', '空闲', '0101', 'HB099', '099', '普通', 1);
INSERT OR IGNORE INTO T_CHECKOUTTYPE (F_ID, F_NAME, F_OrderID, F_IsStop, F_IsSupplent, F_IsCheckout, F_IsNeedAuthorize,
                                      F_ReckonInBussion, F_CanModifyMoney) VALUES
  ('01', '现金', '1', 0, 1, 1, 0, 1, 0),
  ('02', '微信', '2', 0, 1, 1, 0, 1, 0),
  ('09', '旧卡', '9', 1, 0, 0, 0, 0, 0);

-- Shifts of the front desk's day: the queue puts technicians on duty, into overtime and near
-- off duty from these times.
INSERT OR IGNORE INTO T_SCHEDULE (F_ID, F_NAME, F_TIME, F_TIMEOFF, F_SHOPID, F_OUTTIME, F_OUTTIMEOFF) VALUES
  ('0101-S01', '早班', '1900-01-01 10:00:00', '1900-01-01 22:00:00', '0101', NULL, NULL),
  ('0101-S02', '晚班', '1900-01-01 14:00:00', '1900-01-01 02:00:00', '0101', NULL, NULL);
UPDATE T_WORKERQUEUE SET F_SCHEDULEID = '0101-S01', F_STARTTIME = '1900-01-01 10:00:00',
  F_ENDTIME = '1900-01-01 22:00:00' WHERE F_ID IN ('0101-000001', '0101-000003') AND F_SCHEDULEID IS NULL;
UPDATE T_WORKERQUEUE SET F_SCHEDULEID = '0101-S02', F_STARTTIME = '1900-01-01 14:00:00',
  F_ENDTIME = '1900-01-01 02:00:00' WHERE F_ID IN ('0101-000002', '0101-000004') AND F_SCHEDULEID IS NULL;
INSERT OR IGNORE INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, F_REMARK) VALUES
  ('0101-P005', 'DelayOffDutyMinute', '10', '0101', '延迟下班分钟'),
  ('0101-P006', 'MinitesByApproachingTheOffDutyTime', '15', '0101', '临近下班分钟'),
  ('0101-P007', 'IsUseTheWatch', '1', '0101', '启用值班');
