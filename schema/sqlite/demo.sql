-- Demo shop 0101: loaded by scripts/demo.sh into a new demo database.
INSERT OR IGNORE INTO T_SYSTEM (F_ID, F_VALUE, F_REMARK, F_TYPE, F_VERSION) VALUES
  ('TenantID', '1001', '云端租户编号', 'text', '1'),
  ('BusinessStartTime', '10:00:00', '营业开始时间', 'text', '1'),
  ('BusinessEndTime', '02:00:00', '营业结束时间', 'text', '1'),
  ('OddmentType', '3', '抹零方式', 'int', '1'),
  ('IsPriorCheckout', '1', '先结账', 'bool', '1'),
  ('ProjectCaption', '凯沃足浴演示店', '项目名称', 'text', '1');
