#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TFAbout;
}

namespace qs {

// The About window: what this program is, its codes and version, and a link
// to the maker's page behind the logo and the address.
class TFAbout : public QDialog {
    Q_OBJECT

public:
    explicit TFAbout(QWidget* parent = nullptr);
    ~TFAbout() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Label4Click();
    void Image2Click();
    void LbButton1Click();

    std::unique_ptr<Ui::TFAbout> m_ui;
};

} // namespace qs
