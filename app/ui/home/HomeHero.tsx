// The firm's mark at the top of the home screen: its uploaded logo, or its
// name engraved when there is none. The logo can be replaced from the
// settings screen while this one stays mounted, so every change reloads it.
import { useEffect, useState } from "react";
import { DataStore } from "../../data/dataStore";
import { onFirmLogoChanged } from "../../data/firm";
import { buildSettings } from "../../platform/buildSettings";
import { EngravedText } from "../shared/EngravedText";

export function HomeHero() {
  const firmName = buildSettings.defaultFirmName;
  const [logo, setLogo] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    // A change that lands while an older read is on its way wins over it.
    let generation = 0;
    const load = (): void => {
      const mine = ++generation;
      void DataStore.getFirmLogo()
        .catch(() => null)
        .then((next) => {
          if (current && mine === generation) setLogo(next);
        });
    };
    load();
    const unsubscribe = onFirmLogoChanged(load);
    return () => {
      current = false;
      unsubscribe();
    };
  }, []);

  return (
    <section className="sv-home-hero" aria-label="Firm logo">
      {logo === null ? (
        <EngravedText as="p" className="sv-home-firm-name">
          {firmName}
        </EngravedText>
      ) : (
        <img className="sv-home-logo" src={logo} alt={`${firmName} logo`} />
      )}
    </section>
  );
}
