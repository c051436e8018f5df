import { describe, expect, it } from 'vitest';
import { cancelRender, renderSoon } from './renderQueue';

const busy = (ms: number) => {
  const end = performance.now() + ms;
  while (performance.now() < end);
};
const element = () => ({}) as HTMLElement;
const settled = async (done: () => boolean) => {
  for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => setTimeout(r, 5));
};

describe('typesetting in slices', () => {
  it('renders the first slice at once and the rest later, in order, with placeholders meanwhile', async () => {
    const order: number[] = [];
    const placeholders: number[] = [];
    for (let i = 0; i < 12; i++) {
      renderSoon(element(), () => (busy(8), order.push(i)), () => placeholders.push(i));
    }
    const atOnce = order.length;
    expect(atOnce).toBeGreaterThan(0);
    expect(atOnce).toBeLessThan(12);
    expect(placeholders).toEqual(Array.from({ length: 12 - atOnce }, (_, k) => atOnce + k));
    await settled(() => order.length === 12);
    expect(order).toEqual(Array.from({ length: 12 }, (_, k) => k));
  });

  it('a newer job replaces a waiting one, and a cancelled one never runs', async () => {
    const ran: string[] = [];
    busy(30);
    const first = element();
    renderSoon(element(), () => (busy(30), ran.push('filler')), () => {});
    renderSoon(first, () => ran.push('old'), () => {});
    renderSoon(first, () => ran.push('new'), () => {});
    const gone = element();
    renderSoon(gone, () => ran.push('gone'), () => {});
    cancelRender(gone);
    await settled(() => ran.includes('new'));
    await new Promise((r) => setTimeout(r, 20));
    expect(ran.filter((r) => r !== 'filler')).toEqual(['new']);
  });
});
