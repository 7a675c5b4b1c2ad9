#pragma once

#include <QWidget>

struct AppContext;
class NumericDisplay;

// The "Digital Screen" window: the primary reading on DigVM, the secondary under it on
// DigSecondM. The sampling run, the function keys and the status bar write the two displays.
class frmDIGITALMETERMaster : public QWidget {
    Q_OBJECT

public:
    explicit frmDIGITALMETERMaster(AppContext& ctx, QWidget* parent = nullptr);
    ~frmDIGITALMETERMaster() override;

    NumericDisplay* DigVM = nullptr;      // primary, initial format `.##0 "V"`
    NumericDisplay* DigSecondM = nullptr; // secondary, same format

    // Sizes in twips (the main window's layout sets these); the secondary display's top
    // follows separately because its gap differs between the normal and maximized sets.
    void sizeDisplays(double digVmWidth, double digVmHeight, double secondTop, double secondWidth,
                      double secondHeight);

private:
    AppContext& ctx_;
};
