// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebRoutes.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "web/WebAssets.h"
#include "web/WebJson.h"
#include "web/WebText.h"

namespace zavaz3 {

namespace {

constexpr std::string_view kJson = "application/json";

// The replace handler puts U+FFFD in place of bytes that are not UTF-8, where the library's
// default would throw.
std::string JsonText(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WebAnswer JsonAnswer(std::string body) {
  WebAnswer answer;
  answer.content_type = kJson;
  answer.body = std::move(body);
  // no-store, because these answers change with every record.
  answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

// The range a query names: from (default the oldest record), to (default now).
struct QueryRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

std::optional<std::string> RangeRead(const RequestTarget& target, WebHistory& history,
                                     std::int64_t now_ms, QueryRange& range) {
  // "to" is read first because a missing "from" falls back to the oldest record, or to "to" itself
  // when there is none, which gives an empty range where from equals to.
  range.to = now_ms + 1;
  if (const auto to = target.Field("to")) {
    const auto ms = QueryTimeParse(*to);
    if (!ms) return "to: not a time (ISO 8601 or milliseconds since 1970)";
    range.to = *ms;
  }
  if (const auto from = target.Field("from")) {
    const auto ms = QueryTimeParse(*from);
    if (!ms) return "from: not a time (ISO 8601 or milliseconds since 1970)";
    range.from = *ms;
  } else {
    range.from = history.Oldest().value_or(range.to);
  }
  // Equal bounds pass; only a start after the end is refused, e.g. from=2000&to=1000.
  if (range.from > range.to) return "from is after to";
  return std::nullopt;
}

// The captures that could not be read for an answer, and why.
nlohmann::json FailuresJson(const std::vector<HistoryFailure>& failures) {
  nlohmann::json json = nlohmann::json::array();
  for (const HistoryFailure& f : failures) {
    // Only the file's name is sent, not its folder.
    json.push_back({{"file", f.path.filename().string()}, {"reason", f.reason}});
  }
  return json;
}

// The picture's file, when it is there and no larger than a picture can be.
bool PictureRead(const std::filesystem::path& path, std::string& jpeg) {
  constexpr std::size_t kLargest = 1 << 20;
  std::error_code ec;
  // The error_code overload does not throw; a missing file or an unreadable folder is simply no
  // picture.
  if (!std::filesystem::is_regular_file(path, ec)) return false;  // a FIFO would never end
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // One byte more than the largest is asked for, so a larger file shows up as a full buffer. A
  // file of exactly 1,048,576 bytes is accepted, 1,048,577 is refused, and an empty one is refused
  // too.
  jpeg.resize(kLargest + 1);
  file.read(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
  jpeg.resize(static_cast<std::size_t>(file.gcount()));
  return !jpeg.empty() && jpeg.size() <= kLargest;
}

// The range of the query, or its fault answered.
bool RangeTaken(const RequestTarget& target, WebHistory& history, std::int64_t now_ms,
                QueryRange& range, WebStream& stream) {
  const std::optional<std::string> why = RangeRead(target, history, now_ms, range);
  if (!why) return true;
  // On a bad range the whole answer is a 400 with the error JSON, and the caller returns without
  // writing more.
  stream.Begin(400, kJson);
  stream.Write(JsonText({{"error", *why}}));
  return false;
}

}  // namespace

WebAnswer WebError(int status, std::string_view why) {
  WebAnswer answer = JsonAnswer(JsonText({{"error", why}}));
  answer.status = status;
  return answer;
}

WebRoutes::WebRoutes(LiveFeed& feed, WebHistory* history, std::function<std::int64_t()> now_ms,
                     std::filesystem::path picture)
    : feed_(feed),
      history_(history),
      now_ms_(std::move(now_ms)),
      picture_(std::move(picture)),
      parameters_json_(JsonText(ParametersJson(feed.Limits()))) {}

WebAnswer WebRoutes::Answer(const WebRequest& request) const {
  // The method is checked before the target is parsed. Paths are then compared after
  // percent-decoding, and exactly, so "/api/latest/" matches nothing here.
  if (request.method != "GET" && request.method != "HEAD") {
    WebAnswer answer = WebError(405, "only GET and HEAD");
    answer.headers.emplace_back("Allow", "GET, HEAD");
    return answer;
  }
  const std::optional<RequestTarget> target = RequestTargetParse(request.target);
  if (!target) return WebError(400, "not a request target");
  const std::string& path = target->path;
  // Made per request with the server's time now, not cached like the parameters.
  if (path == "/api/latest") return JsonAnswer(feed_.LatestJson(now_ms_()));
  if (path == "/api/parameters") return JsonAnswer(parameters_json_);
  if (path == "/api/events") {
    WebAnswer answer;
    answer.kind = WebAnswer::Kind::Events;
    answer.content_type = "text/event-stream";
    // Nothing for a missing id or one from another run, so such a stream starts over with
    // "latest".
    answer.events_after = feed_.NumberOfId(request.last_event_id);
    return answer;
  }
  if (path == "/picture.jpg") {
    std::string jpeg;
    // Read again on each request, so a picture the window replaces shows at once. A missing,
    // empty, oversized or special file gives a 404.
    if (picture_.empty() || !PictureRead(picture_, jpeg)) return WebError(404, "no picture yet");
    WebAnswer answer;
    answer.content_type = "image/jpeg";
    answer.body = std::move(jpeg);
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
  }
  if (path == "/api/series" || path == "/api/records.csv" || path == "/api/alarms") {
    // All three answers need the captures; without history each gets the same 404.
    if (history_ == nullptr) return WebError(404, "no daily captures are kept");
    if (path == "/api/series") return Series(*target);
    if (path == "/api/records.csv") return RecordsCsv(*target);
    return Alarms(*target);
  }
  // Assets are tried only after every API path.
  if (const WebAsset* asset = WebAssetFind(path)) {
    WebAnswer answer;
    answer.content_type = asset->content_type;
    answer.body = asset->body;
    answer.headers.emplace_back("Cache-Control", "no-cache");
    return answer;
  }
  return WebError(404, "nothing here");
}

WebAnswer WebRoutes::Series(const RequestTarget& target) const {
  // The parameter and points are checked at once so a bad request gets a whole 400. The range
  // waits for the query thread because its default needs the history.
  const auto name = target.Field("parameter");
  const int k = name ? ParameterIndexOfKey(*name) : -1;
  if (k < 0) return WebError(400, "parameter: not a parameter's key or name");
  int points = kDefaultPoints;
  if (const auto text = target.Field("points")) {
    // The number must take the whole text: "12x", "0" and "10001" are all refused.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), points);
    if (ec != std::errc{} || end != text->data() + text->size() || points < 1 ||
        points > kMostPoints) {
      return WebError(400, "points: a number 1..10000");
    }
  }
  WebAnswer answer;
  answer.kind = WebAnswer::Kind::Later;
  // The work runs later on the query thread, so it captures its own copy of the target and of k
  // and points. It also captures this, so the routes must outlive it.
  answer.later = [this, target, k, points](WebStream& stream) {
    QueryRange range;
    if (!RangeTaken(target, *history_, now_ms_(), range, stream)) return;
    const HistorySeries series = history_->Series(k, range.from, range.to, points);
    nlohmann::json columns = nlohmann::json::array();
    // Each column is a compact array [ms, min, max, count] rather than an object, to keep long
    // series short.
    for (const SeriesColumn& c : series.columns) columns.push_back({c.ms, c.min, c.max, c.count});
    // Begun only after the range was taken and the history read, so a bad range can still answer
    // 400.
    stream.Begin(200, kJson);
    stream.Write(JsonText({{"parameter", kParameters[k].name},
                           {"key", ParameterKey(k)},
                           {"unit", Utf8FromLatin1(kParameters[k].unit)},
                           {"from", range.from},
                           {"to", range.to},
                           {"columns", std::move(columns)},
                           {"failures", FailuresJson(series.failures)}}));
  };
  return answer;
}

WebAnswer WebRoutes::RecordsCsv(const RequestTarget& target) const {
  WebAnswer answer;
  answer.kind = WebAnswer::Kind::Later;
  answer.later = [this, target](WebStream& stream) {
    QueryRange range;
    if (!RangeTaken(target, *history_, now_ms_(), range, stream)) return;
    stream.Begin(200, "text/csv; charset=ISO-8859-1");
    // Each piece goes straight to the client; Write's false once the client is gone is passed back
    // through the sink so the history can stop.
    history_->RecordsCsv(range.from, range.to, feed_.DecimalSeparator(),
                         [&stream](std::string_view piece) { return stream.Write(piece); });
  };
  return answer;
}

WebAnswer WebRoutes::Alarms(const RequestTarget& target) const {
  WebAnswer answer;
  answer.kind = WebAnswer::Kind::Later;
  answer.later = [this, target](WebStream& stream) {
    QueryRange range;
    if (!RangeTaken(target, *history_, now_ms_(), range, stream)) return;
    // Alarm rows are judged and described with the feed's current limits, the same ones the live
    // page uses.
    const HistoryAlarms found = history_->Alarms(range.from, range.to, feed_.Limits());
    nlohmann::json alarms = nlohmann::json::array();
    for (const HistoryAlarm& alarm : found.alarms) {
      alarms.push_back(AlarmJson(alarm.event, alarm.ms, feed_.Limits(), feed_.DecimalSeparator()));
    }
    stream.Begin(200, kJson);
    stream.Write(
        JsonText({{"alarms", std::move(alarms)}, {"failures", FailuresJson(found.failures)}}));
  };
  return answer;
}

}  // namespace zavaz3
