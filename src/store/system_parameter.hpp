/*
 * Declares a typed settings record together with the calls that fill it, copy it and describe it
 * as JSON. One macro list drives the struct, the row lookup, the JSON members and the name list,
 * so a new entry reaches all of them without further edits. Row texts are converted as they are
 * bound to the shared record, and callers then receive independent copies, which a later binding
 * does not change. Until rows have been bound, the shared record holds false, zero and empty
 * strings. Binding is cumulative: what an earlier call set stays until a usable row replaces it.
 */
#pragma once
// The system parameter record: one process-wide record bound from the rows of T_SYSTEM.
// Its fields are declared once, below, as (name, member, type); the name is the T_SYSTEM
// key (compared in upper case) and, with a lower-case first letter, the JSON key.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "store/tables/system.hpp"

namespace spa::store {

// clang-format off
#define SPA_SYSTEM_PARAMETER_FIELDS(X) \
  X(IsPriorCheckout, is_prior_checkout, bool)                                           \
  X(DefaultGoodsID, default_goods_id, std::string)                                      \
  X(SkipNum, skip_num, int)                                                             \
  X(CurMonth, cur_month, std::string)                                                   \
  X(Chain, chain, bool)                                                                 \
  X(PresentRebate, present_rebate, float)                                               \
  X(IsDataUpLoad, is_data_up_load, bool)                                                \
  X(UpLoadDataType, up_load_data_type, int)                                             \
  X(ShowGTServe, show_gt_serve, bool)                                                   \
  X(ShowGTServe1, show_gt_serve1, bool)                                                 \
  X(ShowGTServe2, show_gt_serve2, bool)                                                 \
  X(ShowGTServe3, show_gt_serve3, bool)                                                 \
  X(ShowGTGoods1, show_gt_goods1, bool)                                                 \
  X(IsChain, is_chain, bool)                                                            \
  X(IsGrantCheckOut, is_grant_check_out, int)                                           \
  X(OddmentType, oddment_type, int)                                                     \
  X(PriceOddmentType, price_oddment_type, int)                                          \
  X(DeductOddmentType, deduct_oddment_type, int)                                        \
  X(IsCardOddment, is_card_oddment, bool)                                               \
  X(DeductType, deduct_type, int)                                                       \
  X(ProjectCaption, project_caption, std::string)                                       \
  X(IsGrossProfitReduceCost, is_gross_profit_reduce_cost, int)                          \
  X(SaveImageToDB, save_image_to_db, bool)                                              \
  X(ClientAwokeMoney, client_awoke_money, float)                                        \
  X(CheckInStartGoods, check_in_start_goods, std::string)                               \
  X(IsCheckOutMustCheckIn, is_check_out_must_check_in, bool)                            \
  X(IsConsumeCheckStorage, is_consume_check_storage, bool)                              \
  X(ReadCardWaitMillisecond, read_card_wait_millisecond, int)                           \
  X(IsAerageRebate, is_aerage_rebate, bool)                                             \
  X(IsMoneySaveCard, is_money_save_card, int)                                           \
  X(CardPassword, card_password, std::string)                                           \
  X(OldCardPassword, old_card_password, std::string)                                    \
  X(AutoUpdateStorageType, auto_update_storage_type, int)                               \
  X(IsShowCaseHistory, is_show_case_history, bool)                                      \
  X(InputWorkerDeductDays, input_worker_deduct_days, int)                               \
  X(ReConnectTime, re_connect_time, int)                                                \
  X(OddmentMax, oddment_max, float)                                                     \
  X(CanCheckBeforeEndConsume, can_check_before_end_consume, bool)                       \
  X(DefaultPassWord, default_pass_word, std::string)                                    \
  X(IsInputAllWorker, is_input_all_worker, bool)                                        \
  X(CardDeductType, card_deduct_type, int)                                              \
  X(IsWithTicketBrowse, is_with_ticket_browse, bool)                                    \
  X(IsUseCredit, is_use_credit, bool)                                                   \
  X(IsRoomCost, is_room_cost, bool)                                                     \
  X(IsUserGoodsTime, is_user_goods_time, bool)                                          \
  X(WorkerBalanceType, worker_balance_type, int)                                        \
  X(IsUseInternalCard, is_use_internal_card, bool)                                      \
  X(IsSaveDataToICCard, is_save_data_to_ic_card, int)                                   \
  X(IsSupplementForDifferCardType, is_supplement_for_differ_card_type, bool)            \
  X(FileManageSize, file_manage_size, int)                                              \
  X(IsSmallGoodsIsNamed, is_small_goods_is_named, bool)                                 \
  X(IsTurnReceiveChangeAgain, is_turn_receive_change_again, bool)                       \
  X(IsViewNoticeCash, is_view_notice_cash, bool)                                        \
  X(MoneyOddmentType, money_oddment_type, int)                                          \
  X(IsUseMultipleStartTimePrice, is_use_multiple_start_time_price, bool)                \
  X(MultipleStartTimePriceType, multiple_start_time_price_type, int)                    \
  X(NamedClockWithAddClockUseType, named_clock_with_add_clock_use_type, int)            \
  X(IsUseLocalData, is_use_local_data, bool)                                            \
  X(LimitSupplementMoneyType, limit_supplement_money_type, int)                         \
  X(IsSingelStoreChain, is_singel_store_chain, bool)                                    \
  X(GTServe, gt_serve, std::string)                                                     \
  X(GTGoods, gt_goods, std::string)                                                     \
  X(GTServe1, gt_serve1, std::string)                                                   \
  X(GTServe2, gt_serve2, std::string)                                                   \
  X(GTServe3, gt_serve3, std::string)                                                   \
  X(GTGoods1, gt_goods1, std::string)                                                   \
  X(LocalPhotoPath, local_photo_path, std::string)                                      \
  X(BusinessStartTime, business_start_time, std::string)                                \
  X(BusinessEndTime, business_end_time, std::string)                                    \
  X(ExcelSavePath, excel_save_path, std::string)                                        \
  X(FileSavePath, file_save_path, std::string)                                          \
  X(ClockNamed, clock_named, std::string)                                               \
  X(ClockRank, clock_rank, std::string)                                                 \
  X(Version, version, std::string)                                                      \
  X(ShowNoPopedomMenu, show_no_popedom_menu, int)                                       \
  X(IsUseClientPriceGrantCheckout, is_use_client_price_grant_checkout, bool)            \
  X(IsVIPCardMoneyFirst, is_vip_card_money_first, bool)                                 \
  X(EnableClientPresentMoney, enable_client_present_money, bool)                        \
  X(CanHasRebateOrVIPPriceWhenNoMoney, can_has_rebate_or_vip_price_when_no_money, bool) \
  X(OnlineUpdateLogServiceURI, online_update_log_service_uri, std::string)              \
  X(CrmCode, crm_code, std::string)                                                    
// clang-format on

struct SystemParameterDTO {
// Turns each list entry into one data member, so X(SkipNum, skip_num, int) becomes "int
// skip_num{};" and the name part is ignored here. The empty braces matter: without them the bool,
// int and float members of a local record would start with indeterminate values, and binding
// leaves a field alone when its row is absent or its number text is unusable. The type must be one
// that param::Bind and param::ValueJson have an overload for, which means std::string, bool, int
// or float; a double entry, for instance, would not compile, because no Bind overload accepts a
// double reference.
#define SPA_FIELD(name, member, type) type member{};
  // The order of the list becomes the order of the members, of SystemParameterNames and of the
  // members handed to the JSON record, so moving an entry shifts all three together. Binding does
  // not depend on that order, as it looks rows up by name. Names must differ by more than case, or
  // two fields would read the same row; similar names such as Chain and IsChain are separate keys,
  // and a row IsChain "1" leaves chain untouched. SPA_FIELD is undefined right after use so that
  // the source file can define it again with another body.
  SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
};

// Binds p from rows: for each field, the first row whose key matches its name ignoring
// case; texts as they are, integers and floats only when the text is a number (otherwise
// the field keeps its value), yes/no fields yes exactly for "1". Fields without a row
// keep their values.
void BindSystemParameter(SystemParameterDTO& p, const std::vector<System>& rows);

// Binds the process-wide record and returns a copy read in the same critical section, so
// no caller sees a half-bound record.
SystemParameterDTO InitSystemParameter(const std::vector<System>& rows);
// A copy of the process-wide record as last bound.
SystemParameterDTO CurrentSystemParameter();

// Builds the object from the JSON record's members, whose keys change only the first letter of the
// name: skip_num goes under "skipNum", and gt_serve under "gTServe", not "gtServe". Flags are
// written as booleans and integers as numbers, not as the row texts they came from, so a flag
// bound from "1" comes out as true. It reads p without taking the lock, which suits the copies
// returned by InitSystemParameter and CurrentSystemParameter.
Json ToJson(const SystemParameterDTO& p);
// Comes from the same record object that ToJson writes with, so the described keys and kinds
// follow the field list without a second table to maintain. That object is a function-local
// static, built once on the first call of either function, and the language makes this first
// construction safe between threads. It describes the shape of the record and not its values, so
// it can be called before any rows have been bound.
const core::RecordDoc& SystemParameterDoc();
// Field names in record order (for tests and diagnostics).
const std::vector<std::string>& SystemParameterNames();

}  // namespace spa::store
