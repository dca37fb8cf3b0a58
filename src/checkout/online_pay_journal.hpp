#pragma once
// The orders and refunds the watcher is following, kept in a small file beside the server so
// that a restart picks them up again: a charge sent just before the server stopped must still
// be settled (made effective, or removed with its pending line) once the gateway knows, and a
// refund sent must still remove the line it paid. Each entry is made durable before the
// request it stands for leaves.
//
// The gateway only answers about an order to the terminal that made it, so the file keeps
// the terminal's serial and signing key; the key is stored enciphered under the deployment's
// AppSecret and the file is readable by its owner only.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace spa::checkout {

struct OnlinePaymentMSG;

class PendingOrderJournal {
 public:
  PendingOrderJournal(std::filesystem::path file, std::string app_secret)
      : file_(std::move(file)), app_secret_(std::move(app_secret)) {}

  // Adds or replaces the entry of the order (or of its refund, msg.refund).
  Result<void> Put(const OnlinePaymentMSG& msg);
  // Drops the entry of the order (or of its refund); one not in the file is no error.
  Result<void> Remove(const std::string& order_id, bool refund = false);
  // Every entry that can be read back, its key deciphered. Entries that cannot be read are
  // left out (and logged): without the key the gateway cannot be asked about them.
  std::vector<OnlinePaymentMSG> Load();

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Entry {
    std::string order_id, terminal_sn, terminal_key_cipher, notice_msg, base_uri;
    bool refund = false;
    int type = 0;
    double money = 0;
    std::string key_id, operator_id;
    long long started_ms = 0;  // Unix milliseconds; 0: unknown (files of earlier versions)
  };
  std::vector<Entry> ReadLocked();
  Result<void> WriteLocked(const std::vector<Entry>& entries);

  std::filesystem::path file_;
  std::string app_secret_;
  std::mutex mu_;
};

}  // namespace spa::checkout
