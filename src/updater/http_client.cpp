/*
 * Runs one blocking GET through libcurl and boils its many ways of ending down to one TransferEnd.
 * transfer() keeps a TransferState on its stack and gives curl its address; the body and progress
 * callbacks read the request from there. When the body callback refuses data, it first sets a flag
 * in that state, because curl reports such a refusal as a plain write error. finish() then reads
 * the flags together with curl's code to name the cause. check_address() shares only the one-time
 * curl start-up and comes before a transfer.
 */
#include "updater/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/version.h"

namespace scrivane::updater {
namespace {

constexpr std::chrono::milliseconds kConnectLimit{30'000};
// A transfer that moves no byte for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Both public functions come through here before touching curl. call_once makes threads that
// arrive together wait until the global set-up is finished.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl allocates the text. The temporary CurlText frees it only after the returned string has been
// built from it. A part that cannot be read gives an empty string.
std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  return CurlText(text).get();
}

// Borrows the request, the callbacks and the handle, so all three must outlive
// curl_easy_perform(). Each flag is set just before on_body makes curl abort.
struct TransferState {
  const TransferRequest& request;
  const TransferCallbacks& callbacks;
  CURL* curl;
  TransferResult result;
  bool body_started = false;
  bool bad_status = false;
  bool over_limit = false;
  bool writer_stopped = false;
};

// The first chunk of the final answer (curl passes no redirect bodies on):
// refuse anything but a 200 and an announced length over the limit.
bool begin_body(TransferState& state) {
  // Set before the checks, so that `started` is called at most once.
  state.body_started = true;
  curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &state.result.status);
  if (state.result.status != 200) {
    state.bad_status = true;
    return false;
  }
  // curl gives -1 when the server announced no length. Without the test for a negative value, the
  // cast would turn -1 into a huge number and refuse the answer as over the limit.
  curl_off_t announced = -1;
  curl_easy_getinfo(state.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && static_cast<std::uint64_t>(announced) > state.request.max_bytes) {
    state.over_limit = true;
    return false;
  }
  if (state.callbacks.started &&
      !state.callbacks.started(announced >= 0 ? std::optional<std::uint64_t>(announced) : std::nullopt)) {
    state.writer_stopped = true;
    return false;
  }
  return true;
}

// curl passes 1 as the second argument, so the third is the number of bytes. Returning anything
// but that number ends the transfer.
std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
  auto& state = *static_cast<TransferState*>(user);
  if (!state.body_started && !begin_body(state)) return CURL_WRITEFUNC_ERROR;
  // Guards answers whose length was not announced. `received` never passes max_bytes, so the
  // subtraction cannot wrap: with a limit of 100 and 90 received, a chunk of 10 passes and one of
  // 11 is refused before the writer sees it.
  if (size > state.request.max_bytes - state.result.received) {
    state.over_limit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (state.callbacks.write && !state.callbacks.write(std::string_view(data, size))) {
    state.writer_stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  state.result.received += size;
  return size;
}

// A non-zero return makes curl end with CURLE_ABORTED_BY_CALLBACK, which finish() maps to Stopped.
// curl also calls this while no data arrives, so cancelling works on a silent connection.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& state = *static_cast<TransferState*>(user);
  const std::atomic_bool* cancelled = state.request.cancelled;
  return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

void set_options(CURL* curl, TransferState& state) {
  const TransferRequest& request = state.request;
  static const std::string user_agent = "Scrivane/" + std::string(running_version());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.transport == Transport::HttpsOnly ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Keeps curl from using signals for time-outs, which would disturb a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Ends on a status of 400 or above before its body is delivered. Other answers that are not 200,
  // such as 206, are left to begin_body() and finish().
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  // Otherwise a proxy set in the environment would receive the request meant for this machine.
  if (request.transport == Transport::HttpsOrLoopback) curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1");

  // A total of 10 s also limits connecting to 10 s; a total of 120 s, or none, leaves it at 30 s.
  const auto connect_limit =
      request.total_time.count() > 0 ? std::min(request.total_time, kConnectLimit) : kConnectLimit;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
  if (request.total_time.count() > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_time.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);

  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  // curl skips the progress callback unless this is 0, and `cancelled` would then go unread.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// The flags matter because a refusal in on_body arrives as a write error, which would otherwise
// count as Unreachable.
TransferResult finish(TransferState& state, CURLcode code) {
  TransferResult result = std::move(state.result);
  if (code == CURLE_OK) {
    curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &result.status);
    // An empty 200 never reaches the body callback.
    result.end = result.status == 200 ? TransferEnd::Complete : TransferEnd::BadStatus;
    return result;
  }
  if (state.bad_status || code == CURLE_HTTP_RETURNED_ERROR) {
    curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &result.status);
    result.end = TransferEnd::BadStatus;
  } else if (state.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
    result.end = TransferEnd::OverLimit;
  } else if (state.writer_stopped || code == CURLE_ABORTED_BY_CALLBACK) {
    result.end = TransferEnd::Stopped;
  } else {
    result.end = TransferEnd::Unreachable;
  }
  result.detail = curl_easy_strerror(code);
  return result;
}

}  // namespace

Result<void> check_address(const std::string& url, Transport transport) {
  initialise_curl_once();
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return fail("is not a web address");
  const std::string scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  if (scheme == "https") return {};
  if (transport == Transport::HttpsOrLoopback && scheme == "http" &&
      url_part(parsed.get(), CURLUPART_HOST) == "127.0.0.1")
    return {};
  return fail("does not use HTTPS");
}

TransferResult transfer(const TransferRequest& request, const TransferCallbacks& callbacks) {
  initialise_curl_once();
  CurlEasy curl(curl_easy_init());
  if (!curl) return TransferResult{TransferEnd::Unreachable, "the transfer library could not start", 0, 0};
  TransferState state{request, callbacks, curl.get(), {}};
  set_options(curl.get(), state);
  const CURLcode code = curl_easy_perform(curl.get());
  return finish(state, code);
}

}  // namespace scrivane::updater
