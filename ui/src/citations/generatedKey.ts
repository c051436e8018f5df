const ALPHABET = 'abcdefghijklmnopqrstuvwxyz';

/**
 * Key for an imported record that has none: surname, year (or "nd") and a letter for the record's
 * position in its file. The letter depends on position only, so keys stay the same however the
 * library around them changes.
 */
export function generatedKey(author: string, year: string, position: number, emptySurname: string): string {
  const firstName = author.split(',')[0].trim();
  const words = firstName.split(/\s+/);
  const surname = words[words.length - 1].toLowerCase().replace(/[^a-z]/g, '') || emptySurname;
  const suffix = position === 0 ? '' : ALPHABET[position % ALPHABET.length];
  return surname + (year || 'nd') + suffix;
}
