// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <filesystem>
#include <string>

#include "config/StationSettings.h"
#include "http/QueueUploader.h"
#include "share/SidsForm.h"
#include "sources/KissByteStream.h"

namespace zavaz3 {

// Shares received frames with the SiDS server beside reception (QueueUploader): one form per
// frame, one frame per request.
class SidsUploader : public QueueUploader {
  Q_OBJECT

 public:
  // The station must have what StationMissing asks for. extra_ca_file: certificates (PEM)
  // trusted besides the system's, as OpenSSL's SSL_CERT_FILE names them; empty: none.
  SidsUploader(const std::filesystem::path& folder, StationSettings station, std::string version,
               const std::string& extra_ca_file = {}, QObject* parent = nullptr);

  // Adds a frame received; it is written by the next Commit.
  void Add(const KissDataFrame& frame);

 private:
  QNetworkRequest Request() const override;
  std::string FaultWords(const HttpAnswer& answer) const override;

  StationSettings station_;
  std::string version_;
  SidsFormParts form_;
  std::string body_;  // reused from frame to frame
};

}  // namespace zavaz3
