// The colour menu's swatches and the special character menu's groups, in menu order.

export const TEXT_COLORS: readonly string[] = [
  '#000000', '#8e8e93', '#aeaeb2', '#c7c7cc', '#e5e5ea',
  '#ff3b30', '#ff9500', '#ffcc00', '#34c759', '#00c7be',
  '#30b0c7', '#007aff', '#5856d6', '#af52de', '#ff2d55',
  '#a2845e', '#32d2ff', '#636366', '#ff6482', '#bf5af2',
  '#ffd6a5', '#caffbf', '#a0c4ff', '#bdb2ff', '#ffc6ff',
];

export interface CharacterGroup {
  label: string;
  chars: readonly string[];
}

const chars = (text: string) => text.split(' ');

export const CHARACTER_GROUPS: readonly CharacterGroup[] = [
  { label: 'Superscript', chars: chars('¹ ² ³ ⁴ ⁵ ⁶ ⁷ ⁸ ⁹ ⁰ ⁺ ⁻') },
  { label: 'Subscript', chars: chars('₁ ₂ ₃ ₄ ₅ ₆ ₇ ₈ ₉ ₀ ₊ ₋') },
  { label: 'Typography', chars: chars('— – … • · § ¶ † ‡ ‰') },
  { label: 'Quotes', chars: chars('“ ” ‘ ’ « » ‹ › „ ‚') },
  { label: 'Arrows', chars: chars('→ ← ↑ ↓ ↔ ↕ ⇒ ⇐ ⇔ ↦') },
  { label: 'Symbols', chars: chars('© ® ™ ° № ★ ☆ ♥ ✓ ✗') },
  { label: 'Currency', chars: chars('€ £ ¥ ¢ ₩ ₹ ₽ ¤') },
  { label: 'Greek (lowercase)', chars: chars('α β γ δ ε ζ η θ ι κ λ μ ν ξ ο π ρ σ τ υ φ χ ψ ω') },
  { label: 'Greek (uppercase)', chars: chars('Γ Δ Θ Λ Ξ Π Σ Φ Ψ Ω') },
];
