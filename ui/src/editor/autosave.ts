// The editor view's one autosave timer, shared by the rich editor and the raw Markdown view.

/** Quiet time after the last change of the shown document before it is written. */
export const AUTOSAVE_DELAY_MS = 2000;

export interface AutosaveTimer {
  /** Starts the wait again from now. */
  restart: () => void;
  /** Drops a pending wait without writing. */
  cancel: () => void;
}

export function createAutosaveTimer(fire: () => void, delayMs = AUTOSAVE_DELAY_MS): AutosaveTimer {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  return {
    restart: () => {
      cancel();
      timer = setTimeout(() => {
        timer = undefined;
        fire();
      }, delayMs);
    },
    cancel,
  };
}
