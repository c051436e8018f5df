// The shortcut list of the help panel. The keys here are the keys the editor binds.

export interface ShortcutRow {
  action: string;
  /** Alternatives, each with "{mod}" for the modifier. */
  keys: readonly string[];
}

export const HELP_SHORTCUTS: readonly ShortcutRow[] = [
  { action: 'Bold', keys: ['{mod}+B'] },
  { action: 'Italic', keys: ['{mod}+I'] },
  { action: 'Strikethrough', keys: ['{mod}+Shift+X'] },
  { action: 'Inline code', keys: ['{mod}+E'] },
  { action: 'Link', keys: ['{mod}+K'] },
  { action: 'Undo / Redo', keys: ['{mod}+Z', '{mod}+Shift+Z'] },
  { action: 'Save', keys: ['{mod}+S'] },
  { action: 'Search vault', keys: ['{mod}+Shift+F'] },
  { action: 'Toggle source mode', keys: ['{mod}+/'] },
];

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
