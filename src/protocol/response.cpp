/*
 * Holds the steps that fill and finish a Response and the encoder that turns it into JSON. Items
 * are added first, then failure or prepareRequired sets the status and pairs the response with its
 * exit code, and encodeResponse writes the result without changing it. Unset fields are told by an
 * empty string or an empty optional, and the encoder decides for each whether its key is left out
 * or written as null.
 */
#include "protocol/response.h"

#include "support/json_writer.h"

namespace sl {

Response::Response(const Response&) = default;
Response::Response(Response&&) noexcept = default;

void Response::addMissing(MissingKind kind, std::string relativePath, std::string reason) {
  // The list is made with its first item, so a response that never got one keeps an empty
  // optional, which is encoded as null and not as an empty array.
  if (!missingItems) missingItems.emplace();
  missingItems->push_back({kind, std::move(relativePath), std::move(reason)});
}

// Finishes a response as a failure: the plan and the next command are removed, since a failed
// check offers neither, while missing items already added stay. The message is copied at its first
// use and moved only at the second, as both the answer and its error carry it.
Outcome failure(Response response, Status s, std::string message) {
  response.status = s;
  response.message = message;
  response.preparation.reset();
  response.nextInvocation.clear();
  response.error = ProtocolError{std::string(statusName(s)), std::move(message)};
  const int code = exitCode(s);
  return {std::move(response), code};
}

// Fills only what is known before a check has run; the other fields keep their defaults. It
// returns no exit code, so the caller has to get that from the status.
Response startupFailure(std::string_view command, Status s, std::string message) {
  Response r;
  r.schemaVersion = 1;
  r.source = std::string(kSource);
  r.command = std::string(command);
  r.status = s;
  r.message = message;
  r.error = ProtocolError{std::string(statusName(s)), std::move(message)};
  return r;
}

namespace {

// Takes an empty value as not set and leaves out the key, so a reader must test for the key and
// not for "".
void optionalString(json::Writer& w, std::string_view key, const std::string& value) {
  if (!value.empty()) w.key(key).string(value);
}

void writeActions(json::Writer& w, const std::vector<Action>& actions) {
  w.beginArray();
  for (const Action& a : actions) {
    w.beginObject();
    w.key("type").string(actionTypeName(a.type));
    optionalString(w, "url", a.url);
    w.key("instructions").string(a.instructions);
    w.endObject();
  }
  w.endArray();
}

}  // namespace

std::string encodeResponse(const Response& r) {
  // Most answers are one to two kilobytes: one allocation for all of it.
  json::Writer w(2048);
  w.beginObject();
  w.key("schemaVersion").integer(r.schemaVersion);
  w.key("source").string(r.source);
  w.key("command").string(r.command);
  w.key("status").string(statusName(r.status));
  w.key("message").string(r.message);
  optionalString(w, "skillId", r.skillId);
  optionalString(w, "skillVersion", r.skillVersion);
  optionalString(w, "runtimeVersion", r.runtimeVersion);
  optionalString(w, "platform", r.platform);
  optionalString(w, "workspace", r.workspace);
  optionalString(w, "runtimeRoot", r.runtimeRoot);
  optionalString(w, "runtimeDir", r.runtimeDir);
  optionalString(w, "entryPath", r.entryPath);
  optionalString(w, "installDocUrl", r.installDocUrl);
  // Written in either case, unlike the optional keys around it, so a reader can rely on finding
  // the key.
  w.key("missingItems");
  if (!r.missingItems) {
    w.null();
  } else {
    w.beginArray();
    for (const MissingItem& item : *r.missingItems) {
      w.beginObject();
      w.key("kind").string(missingKindName(item.kind));
      optionalString(w, "relativePath", item.relativePath);
      w.key("reason").string(item.reason);
      w.endObject();
    }
    w.endArray();
  }
  if (r.expectedLayout) {
    w.key("expectedLayout").beginObject();
    w.key("packageManifest").string(r.expectedLayout->packageManifest);
    w.key("entry").string(r.expectedLayout->entry);
    w.key("requiredFilesSource").string(r.expectedLayout->requiredFilesSource);
    w.endObject();
  }
  if (r.preparation) {
    const Preparation& p = *r.preparation;
    w.key("preparation").beginObject();
    optionalString(w, "zipUrl", p.zipUrl);
    optionalString(w, "skillZipUrl", p.skillZipUrl);
    w.key("suggestedVersionRoot").string(p.suggestedVersionRoot);
    w.key("actions");
    // A preparation whose plan was never picked has no actions and is written with null here.
    if (p.actions) {
      writeActions(w, *p.actions);
    } else {
      w.null();
    }
    w.endObject();
  }
  if (!r.nextInvocation.empty()) {
    w.key("nextInvocation").beginArray();
    // One string per word, so an argument that holds spaces stays one argument.
    for (const std::string& word : r.nextInvocation) w.string(word);
    w.endArray();
  }
  w.key("businessStarted").boolean(r.businessStarted);
  if (r.error) {
    w.key("error").beginObject();
    w.key("code").string(r.error->code);
    w.key("message").string(r.error->message);
    w.endObject();
  }
  w.endObject();
  std::string line = w.take();
  // Added after the JSON is complete, so the caller can write the answer out as it is, its line
  // already ended.
  line += '\n';
  return line;
}

}  // namespace sl
