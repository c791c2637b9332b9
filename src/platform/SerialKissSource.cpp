// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SerialKissSource.h"

namespace zavaz3 {

namespace {

constexpr qint64 kReadBufferSize = 1 << 20;

}  // namespace

SerialKissSource::SerialKissSource(QObject* parent) : KissSource(parent) {
  // A TNC that sends faster than frames are decoded waits in the driver, not in our memory.
  port_.setReadBufferSize(kReadBufferSize);
  connect(&port_, &QSerialPort::readyRead, this, [this] { emit DataArrived(port_.readAll()); });
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialKissSource::ErrorOccurred);
}

void SerialKissSource::SetDevice(const QString& path, int baud) {
  path_ = path;
  baud_ = baud;
}

bool SerialKissSource::Connect() {
  Close();
  if (path_.isEmpty() || baud_ <= 0) {
    failed_ = true;
    error_text_ = "no device and speed to open";
    return false;
  }
  port_.setPortName(path_);
  port_.setBaudRate(baud_);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadOnly)) {
    failed_ = true;
    error_text_ = port_.errorString();
    return false;
  }
  emit Connected();
  return true;
}

void SerialKissSource::Close() {
  ++attempt_;
  if (port_.isOpen()) port_.close();
  failed_ = false;
  error_text_.clear();
}

ConnectionState SerialKissSource::State() const {
  if (failed_) return ConnectionState::Error;
  return port_.isOpen() ? ConnectionState::Connected : ConnectionState::Closed;
}

std::string SerialKissSource::Name() const {
  return path_.toStdString();
}

std::string SerialKissSource::EndReason() const {
  return error_text_.toStdString();
}

void SerialKissSource::ErrorOccurred(QSerialPort::SerialPortError error) {
  // An open that fails is Connect's to tell; a time-out ends nothing.
  if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port_.isOpen() ||
      failed_) {
    return;
  }
  failed_ = true;
  // A terminal that hung up (unplugged, or its modem program ended) reads as end of file, which
  // Qt tells as a read error with "Unknown error": the words are ours.
  const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
  error_text_ = gone ? QString("the device was unplugged") : port_.errorString();
  // Closed after this event: the port is still in its own read.
  QMetaObject::invokeMethod(
      this, [this, attempt = attempt_] { Finish(attempt); }, Qt::QueuedConnection);
}

void SerialKissSource::Finish(int attempt) {
  if (attempt != attempt_) return;  // closed or opened again meanwhile
  port_.close();
  emit Ended();
}

}  // namespace zavaz3
