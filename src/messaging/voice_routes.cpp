/*
 * Binds two POST routes to TCPCommandService. A handler parses the body, reads it into its message
 * struct, builds a service for that one request from the server environment and answers with a
 * fixed success text or the error. Outgoing text goes through SendMessage, the restart topic
 * through an MQTT publish.
 */
#include "messaging/voice_routes.hpp"

#include "http/envelope.hpp"
#include "messaging/mqtt.hpp"
#include "messaging/voice.hpp"
#include "messaging/voice_command.hpp"

namespace spa::voice {
namespace {

constexpr const char* kSent = "成功发送命令";

TCPCommandService MakeService(const http::ServerEnv& env) {
  return TCPCommandService(
      *env.db, [](std::string_view text) { return SendMessage(text); },
      [](std::string_view topic, std::string_view payload) { mqtt::PublishOnce(topic, payload); },
      StoreLookups(*env.db));
}

void SendTCPMessage(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  // With exceptions switched off, malformed JSON yields a discarded value, which is turned into
  // the same kind of error as a body that can't be read.
  auto body = Json::parse(c.req().body, nullptr, false);
  auto dto = body.is_discarded() ? Result<TCPMessageDTO>(Fail(Error::Validation("json: invalid body")))
                                 : ReadTCPMessage(body);
  if (!dto) {
    // This route answers a bad body with a bare 400 and no reason, whereas the announcement route
    // sends the error message with a 500.
    c.reply().Write(400, "text/plain; charset=utf-8", "");
    return;
  }
  if (auto r = MakeService(env).SendTCPVoice(dto->command_type, dto->command, dto->user_id, dto->shop_id); !r) {
    return a.Fail(r.error());
  }
  a.Response(200, http::kSuccess, kSent);
}

void SendArtificerRoomVoice(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  auto body = Json::parse(c.req().body, nullptr, false);
  auto dto = body.is_discarded() ? Result<CallMessageDTO>(Fail(Error::Validation("json: invalid body")))
                                 : ReadCallMessage(body);
  if (!dto) return a.Response(500, http::kServiceError, dto.error().message);
  if (auto r = MakeService(env).SendArtificerRoomVoice(*dto); !r) return a.Fail(r.error());
  a.Response(200, http::kSuccess, kSent);
}

}  // namespace

// The handlers hold the shared pointer by value, so the environment lives as long as they do.
void RegisterVoiceRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.POST("/tcp/sender",
           http::Doc("commandService.SendTCPVoice").Takes(TCPMessageDoc()).Answers(http::Value(core::DocKind::kText)),
           [env](http::Context& c) { SendTCPMessage(c, *env); });
  api.POST("/tcp/room_voice",
           http::Doc("commandService.SendArtificerRoomVoice")
               .Takes(CallMessageDoc())
               .Answers(http::Value(core::DocKind::kText)),
           [env](http::Context& c) { SendArtificerRoomVoice(c, *env); });
}

}  // namespace spa::voice
