#pragma once

#include <QWizard>
#include <QWizardPage>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class SettingsManager;
struct OnboardingValues;

// The first-run setup wizard: the business name and the tax settings, stored
// in the shop-wide settings when the user finishes it.
class OnboardingWizard : public QWizard
{
    Q_OBJECT

public:
    OnboardingWizard(SettingsManager* manager, QWidget* parent = nullptr);

    // The answers as the pages hold them now.
    OnboardingValues values() const;

private slots:
    void onFinished(int result);

private:
    SettingsManager* m_manager = nullptr;
};

class WelcomePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit WelcomePage(const QString& name, QWidget* parent = nullptr);
    // Next stays off while the name holds nothing but blanks.
    bool isComplete() const override;
    bool validatePage() override;

private:
    QLineEdit* m_name = nullptr;
};

class TaxPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit TaxPage(const OnboardingValues& start, QWidget* parent = nullptr);

private slots:
    void onTaxEnabledChanged(bool enabled);

private:
    QCheckBox* m_taxEnabled = nullptr;
    QDoubleSpinBox* m_rate = nullptr;
    QLineEdit* m_label = nullptr;
    QCheckBox* m_inclusive = nullptr;
};

class DonePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit DonePage(QWidget* parent = nullptr);
    void initializePage() override;

private:
    QLabel* m_summary = nullptr;
};
