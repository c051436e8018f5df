// What the inline name fields of the file tree do with Enter, Escape and leaving the field.

export type NameEvent = 'enter' | 'escape' | 'blur';
export type NameOutcome = { kind: 'confirm'; name: string } | { kind: 'cancel' } | { kind: 'ignore' };

/** A new file or folder being named: Enter or leaving confirms, an empty name cancels. */
export function newEntryOutcome(event: NameEvent, value: string): NameOutcome {
  if (event === 'escape') return { kind: 'cancel' };
  const name = value.trim();
  return name === '' ? { kind: 'cancel' } : { kind: 'confirm', name };
}

/**
 * An entry being renamed: Enter confirms a non-empty name and ignores an empty one; leaving
 * confirms only a real change.
 */
export function renameOutcome(event: NameEvent, value: string, current: string): NameOutcome {
  if (event === 'escape') return { kind: 'cancel' };
  const name = value.trim();
  if (event === 'enter') return name === '' ? { kind: 'ignore' } : { kind: 'confirm', name };
  return name !== '' && name !== current ? { kind: 'confirm', name } : { kind: 'cancel' };
}

/** The part of a new file's default name that is selected: the stem when there is one. */
export function initialSelection(name: string, isFile: boolean): [number, number] {
  const dot = name.lastIndexOf('.');
  return isFile && dot > 0 ? [0, dot] : [0, name.length];
}
