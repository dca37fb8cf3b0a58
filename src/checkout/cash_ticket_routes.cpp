/*
 * Binds two HTTP endpoints to the ticket service: one reads a payment body and answers the ticket
 * found as a single object, the other writes the ticket types of the shop named in the path as
 * list text. A service error goes out through Fail. Each handler holds its own shared pointer to
 * the service, which therefore lives as long as the routes.
 */
#include "checkout/cash_ticket_routes.hpp"

#include "http/envelope.hpp"
#include "http/json_body.hpp"
#include "store/table_json.hpp"

namespace spa::checkout {

void RegisterTicketRoutes(http::Group& api, std::shared_ptr<CashTicketService> service) {
  api.POST("/ticket/check",
           http::Doc("cashService.QueryTicketInfo").Takes(PaymentDoc()).Answers(http::One(TicketInfoDoc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadPaymentDTO);
    if (!dto) return;
    auto r = service->QueryTicketInfo(*dto);
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, ToJson(*r));
  });

  api.GET("/ticket-type/all/:shopid",
          http::Doc("ticketTypeService.GetAll").Answers(http::ListOf(store::TicketTypeTable().Doc())),
          [service](http::Context& c) {
    http::AppContext a(c);
    auto rows = service->GetTicketTypes(c.Param("shopid"));
    if (!rows) return a.Fail(rows.error());
    std::string list;
    store::AppendTableJson(list, store::TicketTypeTable(), *rows);
    a.ResponseText(200, http::kSuccess, list);
  });
}

}  // namespace spa::checkout
