#pragma once

class QWidget;
class RecoveryCodeStore;

// Shows the box "Save Your Recovery Code" when the store made its code in
// this run, so the owner sees the code exactly once. Returns whether it
// was shown.
bool showNewRecoveryCode(const RecoveryCodeStore& store, QWidget* parent = nullptr);
