export function random(seed: number): () => number;
export function sentence(rnd: () => number, min: number, max: number): string;
export function paragraph(rnd: () => number): string;
export function block(rnd: () => number, n: number, headingFrom?: number): string;
