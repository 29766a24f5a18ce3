/*
 * Turns a dialog template into a live window, either a dialog or a plain widget. The constructors
 * keep a pointer to the template and call Setup, which sets name and font before BuildControls
 * makes the controls and FitToContents sizes the result. A dialog's OnInitDialog waits for
 * Initialise, because a virtual call during construction would not reach a derived class. Enter,
 * Esc and the close box all arrive as button clicks or commands, and the default OnCommand ends
 * the dialog through EndDialog.
 */
#include "platform/qt/template_form.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>

namespace velk::qt {

namespace {

Q_LOGGING_CATEGORY(lcTemplates, "velk.templates")

const res::DialogTemplate& EmptyTemplate(const char* name) {
    // Static, because the dialog or form keeps the address of what is returned here.
    static const res::DialogTemplate empty{"", "", 100, 50, 8, "MS Shell Dlg", 0, {}};
    qCWarning(lcTemplates) << "no dialog template named" << (name ? name : "(null)");
    return empty;
}

const res::DialogTemplate& Lookup(const char* name) {
    const res::DialogTemplate* t = name ? res::FindDialogTemplate(name) : nullptr;
    return t ? *t : EmptyTemplate(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// TemplateDialog

TemplateDialog::TemplateDialog(const char* templateName, QWidget* parent)
    : QDialog(parent), template_(&Lookup(templateName)) {
    Setup();
}

// Only the address of t is kept, so the template must outlive the dialog.
TemplateDialog::TemplateDialog(const res::DialogTemplate& t, QWidget* parent)
    : QDialog(parent), template_(&t) {
    Setup();
}

void TemplateDialog::Setup() {
    const res::DialogTemplate& t = *template_;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & res::kSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & res::kMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setObjectName(QString::fromUtf8(t.name ? t.name : ""));
    setWindowTitle(QString::fromUtf8(t.caption ? t.caption : ""));
    setFont(TemplateFont(t));
    BuildControls(this, t);
    FitToContents();
}

void TemplateDialog::Initialise() {
    if (initialised_)
        return;
    // Set before the call, so an OnInitDialog that comes back here does not run twice.
    initialised_ = true;
    OnInitDialog();
    // The lists and limits are there now.
    if (!ended_)
        FitToContents();
}

void TemplateDialog::ShowModeless() {
    Initialise();
    // OnInitDialog may already have ended the dialog, which must then stay hidden.
    if (!ended_)
        show();
}

void TemplateDialog::OnCommand(int id, int code) {
    if (id == kIdOk)
        EndDialog(1);
    if (id == kIdCancel)
        EndDialog(0);
}

void TemplateDialog::EndDialog(int result) {
    // State goes first: done() emits finished, and its receivers may ask HasEnded or EndResult.
    ended_ = true;
    endResult_ = result;
    done(result);
}

void TemplateDialog::reject() {
    // QDialog::reject is not called, so an OnCommand override can keep the dialog open.
    OnCommand(kIdCancel, kBnClicked);
}

void TemplateDialog::keyPressEvent(QKeyEvent* e) {
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused && focused->isEnabled()) {
        focused->click();
        return;
    }
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->isDefault()) {
            // A disabled or hidden default button uses up Enter; the OK command below is not sent
            // in its place.
            if (b->isEnabled() && b->isVisibleTo(this))
                b->click();
            return;
        }
    }
    OnCommand(kIdOk, kBnClicked);
}

// ---------------------------------------------------------------------------
// TemplateForm

TemplateForm::TemplateForm(const char* templateName, QWidget* parent)
    : QWidget(parent), template_(&Lookup(templateName)) {
    Setup();
}

TemplateForm::TemplateForm(const res::DialogTemplate& t, QWidget* parent)
    : QWidget(parent), template_(&t) {
    Setup();
}

void TemplateForm::Setup() {
    const res::DialogTemplate& t = *template_;
    setObjectName(QString::fromUtf8(t.name ? t.name : ""));
    setFont(TemplateFont(t));
    BuildControls(this, t);
    FitToContents();
}

}  // namespace velk::qt

// The moc output goes into this object, not the library-wide one.
#include "moc_template_form.cpp"  // NOLINT(bugprone-suspicious-include): moc's output
