/*
 * Builds the JSON text of a release document in two layouts from the same two sets of members,
 * which differ only in where the package members go.
 */
#include "release_documents.hpp"

#include "core/json_decode.hpp"

namespace tarvuno::release {
namespace {

json::Json common_members(const ReleaseFields& fields) {
  json::Json document = json::Json::object();
  document["version"] = fields.version.to_string();
  document["notes"] = fields.notes;
  // Without a date the member is left out entirely, not written as null.
  if (fields.pub_date) document["pub_date"] = *fields.pub_date;
  return document;
}

json::Json package_members(const ReleaseFields& fields) {
  json::Json package = json::Json::object();
  package["url"] = fields.url;
  package["signature"] = fields.signature;
  // Written only when true, so a missing member stands for false.
  if (fields.with_elevated_task) package["with_elevated_task"] = true;
  return package;
}

std::string text_of(const json::Json& document) {
  return document.dump(2) + "\n";
}

}  // namespace

std::string single_platform_document(const ReleaseFields& fields) {
  json::Json document = common_members(fields);
  // Merges the package members into the top level; the two sets share no names, so nothing is
  // overwritten.
  document.update(package_members(fields));
  return text_of(document);
}

std::string multi_platform_document(const ReleaseFields& fields) {
  json::Json document = common_members(fields);
  document["platforms"] = json::Json::object();
  document["platforms"][fields.platform_key] = package_members(fields);
  return text_of(document);
}

}  // namespace tarvuno::release
