// The shortcut list of the help panel: every key binding of the editor, from the table the
// bindings are checked against.
import { KEY_BINDINGS, keyLabel } from '../editor';

export interface ShortcutRow {
  action: string;
  /** Alternatives, each with "{mod}" for the modifier. */
  keys: readonly string[];
}

/** A run of keys that differ only in their last digit reads as its first and last ("… "). */
function labels(keys: readonly string[]): string[] {
  if (keys.length > 2 && keys.every((k) => /\d$/.test(k))) return [`${keyLabel(keys[0])} … ${keyLabel(keys[keys.length - 1])}`];
  return keys.map(keyLabel);
}

export const HELP_SHORTCUTS: readonly ShortcutRow[] = KEY_BINDINGS.map((b) => ({ action: b.action, keys: labels(b.keys) }));

export const MATH_EXAMPLES: ReadonlyArray<readonly [string, string]> = [
  ['x^2', 'x squared (superscript)'],
  ['x_1', 'x sub 1 (subscript)'],
  ['x^{10}', 'x to the 10th (use braces for multi-char)'],
  ['\\frac{a}{b}', 'fraction a over b'],
  ['\\sqrt{x}', 'square root of x'],
  ['\\sqrt[3]{x}', 'cube root of x'],
  ['\\pi', 'π (pi)'],
  ['\\alpha, \\beta, \\theta', 'α, β, θ (Greek letters)'],
  ['\\sum_{i=1}^{n} x_i', 'summation from i=1 to n'],
  ['\\int_0^1 x\\,dx', 'integral from 0 to 1'],
  ['\\leq, \\geq, \\neq', '≤, ≥, ≠ (comparisons)'],
  ['\\times, \\div, \\cdot', '×, ÷, · (operators)'],
  ['\\infty', '∞ (infinity)'],
  ['\\left( \\frac{a}{b} \\right)', 'auto-sized parentheses'],
];
