#pragma once

#include "records/data/RecordsConfig.h"

#include <QGroupBox>

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The "Records" group of the settings dialog: where trace records are kept ([Records] of
// QTV-5170.ini), the local file or a PostgreSQL server, and a "Test" key that asks the server.
// It has no password box: libpq takes the password from ~/.pgpass, PGPASSFILE or a service file.
class RecordsSettingsBox : public QGroupBox {
    Q_OBJECT

public:
    explicit RecordsSettingsBox(AppContext& ctx, QWidget* parent = nullptr);

    QComboBox* cboRecordStore = nullptr; // "local" / "postgresql"
    QLineEdit* txtRecordHost = nullptr;
    QSpinBox* spnRecordPort = nullptr;
    QLineEdit* txtRecordDatabase = nullptr;
    QLineEdit* txtRecordUser = nullptr;
    QComboBox* cboRecordSslMode = nullptr;
    QLineEdit* txtRecordStation = nullptr; // empty: the host name
    QPushButton* cmdTestRecords = nullptr; // "Test"
    QLabel* lblRecordsTest = nullptr;      // what the last test found

    void load(const RecordsConfig& config);
    // The boxes as settings; keys the boxes do not show (Service, ConnectTimeout) kept from load.
    RecordsConfig config() const;

    void cmdTestRecords_Click();

private:
    void updateFields();

    AppContext& ctx_;
    RecordsConfig loaded_;
};
