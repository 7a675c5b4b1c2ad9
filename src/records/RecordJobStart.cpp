/*
 * Runs record jobs one at a time for a context, with a progress dialog that follows them.
 * startRecordJob() obtains the shared worker, refuses when it is busy, wires a hidden dialog to
 * the worker's signals and then starts the job. When the job ends, the dialog is scheduled for
 * deletion before the caller's callback gets the result.
 */
#include "records/RecordJobStart.h"

#include "coreui/AppContext.h"
#include "records/data/Database.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <limits>

namespace {

// Shown only for a job that lasts: a quick save flashes no dialog.
constexpr int showAfterMs = 300;

} // namespace

// The owner counts at first use alone. When it is destroyed the worker goes with it and the
// pointer is cleared, so a later call makes a new one. ctx must outlive the worker, as the handler
// refers to it.
RecordJobs& recordJobs(AppContext& ctx, QObject* owner)
{
    if (ctx.recordJobs == nullptr) {
        auto* jobs = new RecordJobs(owner);
        ctx.recordJobs = jobs;
        QObject::connect(jobs, &QObject::destroyed, [&ctx, jobs] {
            if (ctx.recordJobs == jobs)
                ctx.recordJobs = nullptr;
        });
    }
    return *ctx.recordJobs;
}

QString jobDatabaseFile(const AppContext& ctx)
{
    const QString open = Database::connection(ctx).databaseName();
    return open.isEmpty() ? ctx.databaseFile() : open;
}

bool startRecordJob(AppContext& ctx, QWidget* parent, const QString& label, bool cancellable, RecordJob job,
                    std::function<void(const RecordJobResult&)> done)
{
    RecordJobs& jobs = recordJobs(ctx, parent != nullptr ? static_cast<QObject*>(parent->window())
                                                         : QCoreApplication::instance());
    if (jobs.busy()) {
        ctx.messageBoxes.show(
            parent, QMessageBox::Information, QString(),
            QStringLiteral("%1 is still running; try again when it is done.").arg(jobs.label()));
        return false;
    }

    // The dialog belongs to parent and may be gone before the job ends, hence the QPointer. The
    // range 0 to 0 gives a busy bar until a usable total arrives.
    QPointer<QProgressDialog> dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, parent);
    dialog->setObjectName(QString::fromLatin1(recordJobDialogName));
    dialog->setWindowTitle(label);
    dialog->setAccessibleName(label);
    // The window stays usable: only what would race the job is disabled by its owner.
    dialog->setWindowModality(Qt::NonModal);
    // Otherwise reaching the maximum would reset and hide the dialog while the job may still be
    // running.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by the timer below, never by QProgressDialog's own guess.
    dialog->setMinimumDuration(std::numeric_limits<int>::max());
    if (!cancellable)
        dialog->setCancelButton(nullptr);
    dialog->hide();

    QObject::connect(&jobs, &RecordJobs::progress, dialog, [dialog, label](qint64 doneCount, qint64 total) {
        // A total above the int range leaves the bar as it is; the label still tells the counts.
        if (total > 0 && total <= std::numeric_limits<int>::max()) {
            dialog->setMaximum(int(total));
            dialog->setValue(int(std::min(doneCount, total)));
        }
        dialog->setLabelText(QStringLiteral("%1\n%2 of %3 samples").arg(label).arg(doneCount).arg(total));
    });
    QObject::connect(dialog, &QProgressDialog::canceled, &jobs, [&jobs, dialog] {
        jobs.cancel();
        dialog->setLabelText(QStringLiteral("Cancelling..."));
    });
    QTimer::singleShot(showAfterMs, dialog, [dialog, &jobs] {
        if (jobs.busy())
            dialog->show();
    });

    return jobs.start(label, std::move(job), [dialog, done = std::move(done)](const RecordJobResult& result) {
        if (dialog)
            dialog->deleteLater();
        if (done)
            done(result);
    });
}
