#pragma once

class QNetworkReply;

// An overall deadline for one network request, beside the idle limit the
// request itself carries (setTransferTimeout): a peer that keeps sending a
// byte now and then is never cut off by the idle limit, so each reply is
// also given up once its deadline passes. The reply then finishes with
// QNetworkReply::OperationCanceledError and passed() is true.
namespace RequestDeadline {

inline constexpr int kDefaultMs = 60000;

// Aborts `reply` if it has not finished `milliseconds` from now.
void arm(QNetworkReply* reply, int milliseconds = kDefaultMs);

// The same, counted from the moment the request body has been sent: for
// uploads, whose sending the idle limit already watches.
void armAfterUpload(QNetworkReply* reply, int milliseconds = kDefaultMs);

// Whether `reply` was given up because its deadline passed.
bool passed(const QNetworkReply* reply);

// Whether a finished reply brought a whole answer from the peer: false for
// failed connections, time-outs and a passed deadline, true for every HTTP
// status (also error statuses) that arrived with its whole body.
bool answered(const QNetworkReply* reply);

} // namespace RequestDeadline
