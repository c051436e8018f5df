// The shortcut modifier as people see it: "⌘" on Apple systems, "Ctrl" everywhere else. Tooltips
// and the help panel write shortcuts with "{mod}" in them and fill it in here.

const APPLE_AGENTS = ['Mac', 'iPod', 'iPhone', 'iPad'];

function currentAgent(): string {
  return typeof navigator === 'undefined' ? '' : navigator.userAgent;
}

/** Whether `userAgent` names an Apple system. */
export function isAppleAgent(userAgent: string = currentAgent()): boolean {
  return APPLE_AGENTS.some((word) => userAgent.includes(word));
}

/** "⌘" or "Ctrl". */
export function modifierLabel(userAgent: string = currentAgent()): string {
  return isAppleAgent(userAgent) ? '⌘' : 'Ctrl';
}

/** `template` with every "{mod}" replaced by the modifier's label. */
export function withMod(template: string, userAgent: string = currentAgent()): string {
  return template.replaceAll('{mod}', modifierLabel(userAgent));
}
