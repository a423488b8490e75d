#pragma once

// Releases one use of the modal dim when it goes out of scope, so the
// overlay goes on every way out of a dialog. Construct it right after a
// successful showModalDim(); dismiss() releases early and disarms it.
class ModalDimScope
{
public:
    ModalDimScope() = default;
    ~ModalDimScope();
    ModalDimScope(const ModalDimScope &) = delete;
    ModalDimScope &operator=(const ModalDimScope &) = delete;

    void dismiss();

private:
    bool m_armed = true;
};
