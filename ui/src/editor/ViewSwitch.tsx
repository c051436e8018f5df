import { editorStore, useEditorStore } from '../stores/editorStore';

/** The "</>" switch between the rich editor and the raw Markdown view. */
export function ViewSwitch() {
  const expert = useEditorStore((s) => s.expertMode);
  const label = expert ? 'Switch to rich editor' : 'Switch to markdown source';
  return (
    <button
      type="button"
      className={`toolbar__btn${expert ? ' toolbar__btn--active' : ''}`}
      title={label}
      aria-label={label}
      onClick={() => editorStore.getState().toggleExpertMode()}
    >
      {'</>'}
    </button>
  );
}
