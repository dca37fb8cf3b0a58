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

-- Rooms.
INSERT OR IGNORE INTO T_ROOM (F_ID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_SHOWID) VALUES
  ('0101-R01', '空闲', 2, 0, '0101', '101'),
  ('0101-R02', '空闲', 2, 0, '0101', '102'),
  ('0101-R03', '空闲', 4, 0, '0101', '201');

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
