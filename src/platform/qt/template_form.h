#pragma once

// The two hosts of a template's controls: a dialog, and a plain widget such
// as the main window's panel.

#include <QDialog>
#include <QWidget>
#include <functional>

#include "platform/qt/control_host.h"
#include "platform/shell.h"
#include "res/dialog_template.h"

namespace velk::qt {

// A modal (or modeless) dialog built from a named template.
class TemplateDialog : public QDialog, public ControlHost {
    Q_OBJECT
  public:
    // An unknown name gives an empty dialog (and a warning in the log).
    TemplateDialog(const char* templateName, QWidget* parent);
    TemplateDialog(const res::DialogTemplate& t, QWidget* parent);

    const res::DialogTemplate& Template() const { return *template_; }

    // Runs once, after the controls exist and before the dialog is shown.
    virtual void OnInitDialog() {}
    // Default: OK (1) ends with 1, Cancel (2) with 0.
    void OnCommand(int id, int code) override;

    void EndDialog(int result);
    platform::WindowRef Ref() { return static_cast<QWidget*>(this); }

    // Calls OnInitDialog once; RunModal and the modeless show do it first.
    void Initialise();

    // For shells: forget an earlier end before a run; whether EndDialog was
    // called since, and with what.
    void BeginModal() { ended_ = false; }
    bool HasEnded() const { return ended_; }
    int EndResult() const { return endResult_; }

    // Initialise, then show without blocking.
    void ShowModeless();

  protected:
    void reject() override;  // Esc and the close box: the Cancel command (2)
    // Enter: the focused push button, else the default push button, else the
    // OK command, as the system's dialog manager does.
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Setup();

    const res::DialogTemplate* template_;
    bool initialised_ = false;
    bool ended_ = false;
    int endResult_ = 0;
};

// A plain widget built from a template, e.g. the main window's panel
// ("FrEditor"). Commands go to OnCommand, which by default calls the handler.
class TemplateForm : public QWidget, public ControlHost {
    Q_OBJECT
  public:
    using CommandHandler = std::function<void(int id, int code)>;

    TemplateForm(const char* templateName, QWidget* parent = nullptr);
    TemplateForm(const res::DialogTemplate& t, QWidget* parent = nullptr);

    const res::DialogTemplate& Template() const { return *template_; }
    void SetCommandHandler(CommandHandler h) { handler_ = std::move(h); }
    void OnCommand(int id, int code) override {
        if (handler_)
            handler_(id, code);
    }
    platform::WindowRef Ref() { return static_cast<QWidget*>(this); }

  private:
    void Setup();

    const res::DialogTemplate* template_;
    CommandHandler handler_;
};

}  // namespace velk::qt
