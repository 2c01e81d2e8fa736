#include "project/edit/frame_text_edit.h"

namespace tvx::project::edit {

void SetFrameText::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_old = frame.Text;
    frame.Text = m_new;
    project.FrameChanged(frame.Index);
}

void SetFrameText::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    frame.Text = m_old;
    project.FrameChanged(frame.Index);
}

} // namespace tvx::project::edit
